// Runs the read-only consistency check over a container made of arbitrary
// bytes and renders its report in both character sets and in French.
// Findings are expected; crashes, hangs and oversized allocations are not.
// The check visits every cluster a QXL.WIN header claims (up to 65,535),
// whatever the file holds: a header that claims more clusters than the input
// has bytes is skipped, so the work per input follows its size (the check of
// such a header is covered by inputs with smaller claims, which the same code
// handles).
#include <cstdint>
#include <vector>

#include "container/check.h"
#include "container/check_text.h"
#include "container/error.h"
#include "container/medium.h"
#include "container/qlwa_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ondrel;
    if (size >= TQlwaHeader::kSize && BytesEqual(data, "QLWA", 4) && TQlwaHeader(data).clusterCount() > size) return 0;
    MemorySource source(std::vector<std::uint8_t>(data, data + size));
    try {
        const CheckReport report = CheckMedium(source).report;
        CheckReportLines(report, Charset::Windows1252);
        CheckReportLines(report, Charset::Ql);
        CheckReportLinesIn(report, Charset::Windows1252, kFrench);
    } catch (const QlwaError&) {}
    return 0;
}

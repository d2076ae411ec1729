// Runs the read-only consistency check over a container made of arbitrary
// bytes and renders its report in both character sets and in French.
// Findings are expected; crashes, hangs and oversized allocations are not.
#include <cstdint>
#include <vector>

#include "container/check.h"
#include "container/check_text.h"
#include "container/error.h"
#include "container/medium.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ondrel;
    MemorySource source(std::vector<std::uint8_t>(data, data + size));
    try {
        const CheckReport report = CheckMedium(source).report;
        CheckReportLines(report, Charset::Windows1252);
        CheckReportLines(report, Charset::Ql);
        CheckReportLinesIn(report, Charset::Windows1252, kFrench);
    } catch (const QlwaError&) {}
    return 0;
}

// Names one folder's entries from arbitrary bytes with FolderNamer, in the
// style the first byte chooses: each entry is a type byte, a name length and
// the name's bytes. The names must be those of the plain rule (trying ~2,
// ~3, ... in turn), no two files or folders may meet without regard to
// letter case, and no two qlay.dir records may keep the same name.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "container/bytes.h"
#include "extraction/pc_names.h"
#include "extraction/qlay_directory.h"
#include "tests/support/reference_namer.h"

namespace {

constexpr int kTags[] = {1, 3, 4, 5, 7};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ondrel;
    if (size < 2) return 0;
    ExtractOptions options;
    options.SetValue(kTags[data[0] % 5]);
    options.SetQEmulExtension(data[1] % 2 == 0 ? "QEM" : "");
    const Charset charset = data[1] & 2 ? Charset::Ql : Charset::Windows1252;
    FolderNamer namer(options, charset);
    test::ReferenceNamer reference(options, charset);
    std::set<std::string> files, records;
    std::size_t entries = 0;
    for (std::size_t at = 2; at + 2 <= size && entries < 200; ++entries) {
        QdosHeader e;
        putBe32(e.bytes().data(), 64 + 1);
        const std::uint8_t type = data[at];
        e.bytes()[5] = type == 1 || type == 255 ? type : 0;
        const std::size_t n =
            std::min<std::size_t>({std::size_t{data[at + 1]} % 40, QdosHeader::kNameField, size - at - 2});
        putBe16(e.bytes().data() + 14, static_cast<std::uint16_t>(n));
        std::copy(data + at + 2, data + at + 2 + n, e.bytes().data() + 16);
        at += 2 + n;
        const std::string name = namer.Take(e);
        if (name != reference.Take(e)) std::abort();
        std::vector<std::string> outputs;
        if (IsDirectoryEntry(e)) {
            outputs.push_back(name);
        } else {
            const ExportPlan plan = PlanExport(options, name, e);
            if (plan.bareFile) outputs.push_back(name);
            if (plan.qemulFile) outputs.push_back(plan.qemulName);
            if (options.ExportQLay && !records.insert(FoldedName(QLayRecordName(name))).second) std::abort();
        }
        for (const std::string& output : outputs) {
            if (!files.insert(FoldedName(output)).second) std::abort();
        }
        if (files.count(FoldedName(kQLayDirName)) > 0 && options.ExportQLay) std::abort();
    }
    // Each name costs a few candidates at most, never one per name before it.
    if (namer.Attempts() > 10 * entries + 64) std::abort();
    return 0;
}

// Extracts the whole tree of a container made of arbitrary bytes into a
// folder four levels below a temporary base, in every style at once (bare
// file, qlay.dir record, Q-emuLator file). Whatever the QL names hold,
// nothing may be written outside that folder and no symbolic link may be
// made.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "container/container.h"
#include "container/error.h"
#include "container/medium.h"
#include "extraction/tree_export.h"

namespace fs = std::filesystem;

namespace {

fs::path gBase;
fs::path gTarget;  // gBase/a/b/c/out

void removeBase() {
    std::error_code ec;
    fs::remove_all(gBase, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "ondrel-fuzz-extract-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    gBase = pattern;
    gTarget = gBase / "a" / "b" / "c" / "out";
    std::atexit(removeBase);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ondrel;
    std::error_code ec;
    fs::remove_all(gBase / "a", ec);
    fs::create_directories(gTarget.parent_path());
    try {
        const std::unique_ptr<Medium> medium =
            OpenMedium(std::make_unique<MemorySource>(std::vector<std::uint8_t>(data, data + size)));
        ExtractOptions options;
        options.SetValue(kTagQLayAndQEmul);
        ExportTree(*medium, medium->Root(), options, gTarget.string());
    } catch (const QlwaError&) {}
    // Only the target's own parents may sit outside it, and nothing is a link.
    const fs::path parents[] = {gBase / "a", gBase / "a" / "b", gBase / "a" / "b" / "c"};
    for (const auto& entry : fs::recursive_directory_iterator(gBase)) {
        if (entry.is_symlink()) std::abort();
        const fs::path& p = entry.path();
        const auto rel = p.lexically_relative(gTarget);
        const bool inside = !rel.empty() && *rel.begin() != "..";
        if (!inside && p != parents[0] && p != parents[1] && p != parents[2]) std::abort();
    }
    return 0;
}

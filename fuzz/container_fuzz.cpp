// Opens a container from arbitrary bytes, walks its whole tree and reads
// every file with ReadAll, as `ls -R` and `extract -R` do. Errors of the
// system are expected; crashes, hangs, leaks and oversized allocations are
// what the fuzzer looks for. A file that reads must have the size its entry
// gives.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "container/container.h"
#include "container/error.h"

namespace {

// Reading stops once this many data bytes have been read from one input:
// a small container may name the same large file many times.
constexpr std::uint64_t kReadBudget = 32u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ondrel;
    try {
        Container container(std::make_unique<MemorySource>(std::vector<std::uint8_t>(data, data + size)));
        WalkOptions options;
        options.recursive = true;
        options.onDirectoryError = [](const TreeEntry&, const std::exception&) {};
        std::uint64_t budget = kReadBudget;
        WalkTree(container.map(), container.root(), "", options, [&](const TreeEntry& t) {
            if (IsDirectoryEntry(t.header) || t.header.length() > budget) return;
            try {
                const std::vector<std::uint8_t> bytes = OpenEntry(container.map(), t.header)->ReadAll();
                if (bytes.size() != t.header.length() - 63u || bytes.back() != 0) std::abort();
                if (bytes.size() > size + 1) std::abort();  // more data than the container holds
                budget -= bytes.size();
            } catch (const QlwaError&) {
            }
        });
    } catch (const QlwaError&) {
    }
    return 0;
}

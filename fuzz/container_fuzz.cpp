// Opens a container from arbitrary bytes, walks its whole tree and reads
// every file with ReadAll, as `ls -R` does, and streamed through EntryData,
// as `extract -R` does. Errors of the system are expected; crashes, hangs,
// leaks and oversized allocations are what the fuzzer looks for. A file
// that reads must have the size its entry gives, and the stream must give
// the same bytes or fail with the same error (which Check foretells).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <string>

#include "container/container.h"
#include "container/entry_data.h"
#include "container/error.h"
#include "container/qxl_medium.h"

namespace {

// Reading stops once this many data bytes have been read from one input:
// a small container may name the same large file many times.
constexpr std::uint64_t kReadBudget = 32u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ondrel;
    try {
        QxlMedium container(std::make_unique<MemorySource>(std::vector<std::uint8_t>(data, data + size)));
        WalkOptions options;
        options.recursive = true;
        options.onDirectoryError = [](const TreeEntry&, const std::exception&) {};
        std::uint64_t budget = kReadBudget;
        WalkTree(container, container.Root(), "", options, [&](const TreeEntry& t) {
            if (IsDirectoryEntry(t.header) || t.header.length() > budget) return;
            std::string error;
            std::vector<std::uint8_t> bytes;
            try {
                bytes = OpenEntry(container.map(), t.header)->ReadAll();
                if (bytes.size() != t.header.length() - 63u || bytes.back() != 0) std::abort();
                if (bytes.size() > size + 1) std::abort();  // more data than the container holds
                budget -= bytes.size();
                bytes.pop_back();
            } catch (const QlwaError& e) {
                error = e.what();
            }
            // Files of length 64 or less have no data through EntryData.
            if (t.header.length() <= 64) return;
            EntryData entry(container, t.Entry());
            std::string checked;
            try {
                entry.Check();
            } catch (const QlwaError& e) {
                checked = e.what();
            }
            std::string streamError;
            std::vector<std::uint8_t> streamed;
            try {
                entry.Stream([&](const std::uint8_t* p, std::size_t n) {
                    if (n == 0 || n > kStreamChunk) std::abort();
                    streamed.insert(streamed.end(), p, p + n);
                });
            } catch (const QlwaError& e) {
                streamError = e.what();
            }
            if (streamError != error || checked != error) std::abort();
            if (error.empty() && streamed != bytes) std::abort();
            if (streamed.size() > t.header.length() - 64u) std::abort();
        });
    } catch (const QlwaError&) {}
    return 0;
}

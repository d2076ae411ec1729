// Opens a ZIP archive from arbitrary bytes as a medium, walks its whole
// tree, and reads every entry as extract -R (streamed) and the viewer (in
// ranges) do, then runs the check. Errors of the system are expected;
// crashes, hangs, leaks and oversized allocations are what the fuzzer looks
// for. A stream that ends gives the entry's size, and a range read gives
// the stream's bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "container/error.h"
#include "container/zip_medium.h"

namespace {

// Reading stops once this many data bytes have been read from one input: a
// small archive may inflate to much more than it holds.
constexpr std::uint64_t kReadBudget = 16u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ondrel;
    auto source = std::make_unique<MemorySource>(std::vector<std::uint8_t>(data, data + size));
    if (!IsZipArchive(*source)) return 0;
    try {
        auto medium = OpenZipMedium(std::move(source));
        std::uint64_t budget = kReadBudget;
        std::vector<MediumEntry> folders{medium->Root()};
        while (!folders.empty()) {
            const MediumEntry folder = folders.back();
            folders.pop_back();
            auto cursor = medium->OpenDirectory(folder, nullptr);
            for (std::uint32_t i = 0; i < cursor->Slots(); ++i) {
                const MediumEntry e = cursor->Entry(i);
                if (e.header.type() == 255) folders.push_back(e);
                auto reader = medium->OpenData(e);
                if (reader->Size() > budget) continue;
                budget -= reader->Size();
                std::vector<std::uint8_t> all;
                try {
                    reader->Stream([&](const std::uint8_t* p, std::size_t n) { all.insert(all.end(), p, p + n); });
                    if (all.size() != reader->Size()) std::abort();
                } catch (const QlwaError&) {
                    continue;
                }
                try {
                    std::uint8_t piece[100];
                    const std::uint64_t at = all.size() / 2;
                    const std::size_t n = reader->Read(at, piece, sizeof piece);
                    for (std::size_t k = 0; k < n; ++k) {
                        if (piece[k] != all[at + k]) std::abort();
                    }
                } catch (const QlwaError&) {}
            }
            cursor->Finish();
        }
        if (budget == kReadBudget || budget > kReadBudget / 2) medium->Check({});
    } catch (const QlwaError&) {}
    return 0;
}

// The walk the medium fuzz targets share: open, list every directory once,
// read each file (streamed, checked and in ranges, which must agree), run
// the check; work per input is capped.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "container/error.h"
#include "container/medium.h"

namespace ondrel::fuzz {

// Reading stops once this many data bytes or directory slots were read.
inline constexpr std::uint64_t kReadBudget = 8u << 20;
inline constexpr std::uint64_t kSlotBudget = 20000;

// Reads one file whole, then in part, and aborts where the two ways disagree. budget is shared by
// all files of the walk. A QlwaError from OpenData, Size or the ranged Read passes to the caller.
inline void ReadFile(Medium& medium, const MediumEntry& e, std::uint64_t& budget) {
    auto reader = medium.OpenData(e);
    const std::uint64_t size = reader->Size();
    // A file larger than what is left is skipped at no cost, so smaller files after it are still
    // read.
    if (size > budget) return;
    std::string checked, streamError;
    try {
        reader->Check();
    } catch (const QlwaError& error) {
        checked = error.what();
    }
    std::vector<std::uint8_t> streamed;
    try {
        reader->Stream([&](const std::uint8_t* p, std::size_t n) {
            if (n == 0 || n > kStreamChunk) std::abort();
            streamed.insert(streamed.end(), p, p + n);
        });
    } catch (const QlwaError& error) {
        streamError = error.what();
    }
    // The extra 1 makes empty files cost something too. The min keeps the unsigned budget from
    // wrapping: a file of exactly budget bytes would otherwise take budget + 1.
    budget -= std::min<std::uint64_t>(budget, streamed.size() + 1);
    // Check and Stream must both succeed, leaving two empty strings, or both fail with the same
    // message.
    if (streamError != checked) std::abort();
    if (streamed.size() > size) std::abort();
    if (!streamError.empty()) return;
    if (streamed.size() != size) std::abort();
    // A range across the middle gives the same bytes.
    const std::uint64_t from = size / 3;
    // For 30000 bytes this is 5000 bytes from offset 10000; for an empty file both are 0 and Read
    // must return 0.
    std::vector<std::uint8_t> part(static_cast<std::size_t>(std::min<std::uint64_t>(size - from, 5000)));
    if (reader->Read(from, part.data(), part.size()) != part.size()) std::abort();
    if (!std::equal(part.begin(), part.end(), streamed.begin() + static_cast<std::ptrdiff_t>(from))) std::abort();
}

template <class Open>
void WalkMedium(const std::uint8_t* data, std::size_t size, Open open) {
    try {
        std::unique_ptr<Medium> medium =
            open(std::make_unique<MemorySource>(std::vector<std::uint8_t>(data, data + size)));
        std::uint64_t budget = kReadBudget;
        std::uint64_t slots = kSlotBudget;
        std::set<std::uint64_t> entered;
        std::vector<std::pair<MediumEntry, int>> pending{{medium->Root(), 0}};
        while (!pending.empty()) {
            const auto [dir, depth] = pending.back();
            pending.pop_back();
            // entered stops directories that link back to one already walked; the depth limit
            // stops long chains of different ones.
            if (depth > 64 || !entered.insert(dir.ref).second) continue;
            try {
                auto cursor = medium->OpenDirectory(dir, nullptr);
                // slots counts over the whole walk, empty slots included. Once it is 0, the
                // directories still pending are opened and finished but none of their entries are
                // read.
                for (std::uint32_t i = 0; i < cursor->Slots() && slots > 0; ++i, --slots) {
                    const MediumEntry e = cursor->Entry(i);
                    if (IsEmptyEntry(e.header)) continue;
                    if (IsDirectoryEntry(e.header)) {
                        pending.emplace_back(e, depth + 1);
                        continue;
                    }
                    // An unreadable file ends only its own read. An error from Entry or Finish
                    // gives up the rest of this directory, and the walk goes on with the next one
                    // pending.
                    try {
                        ReadFile(*medium, e, budget);
                    } catch (const QlwaError&) {}
                }
                cursor->Finish();
            } catch (const QlwaError&) {}
        }
        medium->Facts();
        medium->Check({});
    } catch (const QlwaError&) {}
}

}  // namespace ondrel::fuzz

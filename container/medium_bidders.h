// The readers of the media, as OpenMedium and CheckMedium consult them: one
// bidder per reader, defined in the reader's own file and listed once in
// container/medium.cpp (ONDREL_MEDIUM_BIDDERS), in the order they bid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "container/check.h"
#include "container/medium.h"
#include "container/source.h"

namespace ondrel {

// The bytes at the start of a source that OpenMedium and CheckMedium read
// once and hand to every bidder.
inline constexpr std::size_t kBidHead = 64;

struct MediumBidder {
    MediumKind kind;
    // Whether source holds this medium, by its content: head holds its first
    // `got` bytes (at most kBidHead); the bidder reads more of the source
    // (its size, sector preambles, an end record) only when it needs to. A
    // medium of the kind that is truncated or damaged still bids: open then
    // says what is wrong.
    bool (*bid)(ByteSource& source, const std::uint8_t* head, std::size_t got);
    // Opens the medium source holds (it bid on it).
    std::unique_ptr<Medium> (*open)(std::unique_ptr<ByteSource> source);
    // The integrity check of the medium source holds (it bid on it).
    CheckReport (*check)(ByteSource& source, const CheckCallbacks& callbacks);
};

}  // namespace ondrel

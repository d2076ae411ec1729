/*
 * Reads files and directories kept as numbered blocks, leaving access to the medium to callbacks
 * that raise its errors. The file reader and the directory cursor each hold one block, so going
 * forward fetches a block once however many pieces or slots it yields. Positions are shifted by
 * the 64-byte header area before they are split into block and offset. The remaining functions
 * build findings and reports for the check.
 */
#include "container/block_medium.h"

#include <algorithm>
#include <cstring>

namespace ondrel {

CheckReport UnopenedReport(const BilingualError& error) {
    CheckReport report;
    // error must carry a finding, as those made by OfFinding do; the optional is dereferenced
    // untested.
    report.findings.push_back(*error.Finding());
    report.complete = false;
    return report;
}

}  // namespace ondrel

namespace ondrel::block_medium {

namespace {

// Streamed pieces are gathered up to this size before the sink sees them.
constexpr std::size_t kPiece = std::size_t{64} << 10;
static_assert(kPiece <= kStreamChunk, "pieces no larger than the stream's chunks");

constexpr std::uint32_t kRecord = 64;

}  // namespace

// A length of 64 or less gives size 0, so the unsigned subtraction cannot wrap.
BlockFileReader::BlockFileReader(std::uint64_t length, std::uint32_t blockSize, FetchBlock fetch, ProbeBlock probe)
    : size_(length > kRecord ? length - kRecord : 0),
      blockSize_(blockSize),
      fetch_(std::move(fetch)),
      probe_(std::move(probe)),
      cache_(blockSize) {}

const std::uint8_t* BlockFileReader::block(std::uint32_t index) {
    if (!haveCache_ || cached_ != index) {
        // Cleared first: if fetch_ throws with the buffer half written, the next call fetches
        // again instead of returning those bytes.
        haveCache_ = false;
        fetch_(index, cache_.data());
        cached_ = index;
        haveCache_ = true;
    }
    return cache_.data();
}

std::size_t BlockFileReader::Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    if (offset >= size_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
    std::size_t done = 0;
    while (done < n) {
        // With 512-byte blocks, offset 1000 is byte 1064 of the file: block 2, byte 40, and at
        // most 472 bytes are taken from it.
        const std::uint64_t at = kRecord + offset + done;
        const auto index = static_cast<std::uint32_t>(at / blockSize_);
        const auto within = static_cast<std::size_t>(at % blockSize_);
        const std::size_t take = std::min<std::size_t>(n - done, blockSize_ - within);
        std::memcpy(out + done, block(index) + within, take);
        done += take;
    }
    return done;
}

void BlockFileReader::Stream(const DataSink& sink) {
    std::vector<std::uint8_t> piece;
    piece.reserve(std::min<std::uint64_t>(kPiece, size_));
    std::uint64_t offset = 0;
    while (offset < size_) {
        const std::uint64_t at = kRecord + offset;
        const auto index = static_cast<std::uint32_t>(at / blockSize_);
        const auto within = static_cast<std::size_t>(at % blockSize_);
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size_ - offset, blockSize_ - within));
        const std::uint8_t* bytes = nullptr;
        try {
            bytes = block(index);
        } catch (...) {
            // The sink gets what was read before the failing block, then the error goes on to the
            // caller.
            if (!piece.empty()) sink(piece.data(), piece.size());
            throw;
        }
        // With 512-byte blocks the first gives 448 bytes, so the first piece goes out at 65472
        // bytes, before a 129th block would exceed kPiece.
        if (piece.size() + take > kPiece) {
            sink(piece.data(), piece.size());
            piece.clear();
        }
        piece.insert(piece.end(), bytes + within, bytes + within + take);
        offset += take;
    }
    if (!piece.empty()) sink(piece.data(), piece.size());
}

void BlockFileReader::Check() {
    if (size_ == 0) return;
    const auto first = static_cast<std::uint32_t>(kRecord / blockSize_);
    // The block of the last data byte: length 1088 in 512-byte blocks gives 1087 / 512 = 2, so
    // blocks 0 to 2 are probed.
    const std::uint64_t last = (kRecord + size_ - 1) / blockSize_;
    for (std::uint64_t j = first; j <= last; ++j) probe_(static_cast<std::uint32_t>(j));
}

BlockDirectoryCursor::BlockDirectoryCursor(std::uint64_t length, std::uint32_t blockSize, std::uint32_t maxBlocks,
                                           FetchBlock fetch,
                                           std::function<std::uint64_t(std::uint32_t, const QdosHeader&)> refOf,
                                           std::function<void(std::uint32_t)> claim, std::function<void()> tooLong)
    : length_(length),
      blockSize_(blockSize),
      fetch_(std::move(fetch)),
      refOf_(std::move(refOf)),
      claim_(std::move(claim)),
      tooLong_(std::move(tooLong)),
      cache_(blockSize) {
    // Both counts drop one record for the header area. Length 2048 asks for 31 slots, but two
    // 512-byte blocks hold 15, so 15 are listed and cut_ is set.
    const std::uint64_t asked = length / kRecord > 0 ? length / kRecord - 1 : 0;
    const std::uint64_t held = std::uint64_t{maxBlocks} * blockSize / kRecord;
    const std::uint64_t room = held > 0 ? held - 1 : 0;
    slots_ = static_cast<std::uint32_t>(std::min(asked, room));
    cut_ = asked > room;
}

MediumEntry BlockDirectoryCursor::Entry(std::uint32_t slot) {
    const std::uint64_t at = std::uint64_t{kRecord} * (slot + 1);
    const auto index = static_cast<std::uint32_t>(at / blockSize_);
    if (!haveCache_ || cached_ != index) {
        haveCache_ = false;
        // Claimed before the fetch, and again whenever the cursor returns to a block it no longer
        // holds.
        claim_(index);
        fetch_(index, cache_.data());
        cached_ = index;
        haveCache_ = true;
    }
    MediumEntry entry;
    // The entry is taken from a single block, which needs blockSize_ to be a multiple of 64.
    entry.header = QdosHeader(cache_.data() + at % blockSize_);
    if (!IsEmptyEntry(entry.header)) entry.ref = refOf_(slot, entry.header);
    return entry;
}

// Raised only here, so the slots that fit can be listed before the error.
void BlockDirectoryCursor::Finish() {
    if (cut_) tooLong_();
}

// blocks must be ascending for runs to join: 3, 4, 5, 9 gives "3-5, 9".
std::string RangesText(const std::vector<std::uint32_t>& blocks) {
    constexpr std::size_t kShownRanges = 12;
    std::string out;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < blocks.size();) {
        std::size_t j = i;
        while (j + 1 < blocks.size() && blocks[j + 1] == blocks[j] + 1) ++j;
        // Reached only when a thirteenth range exists, so exactly twelve end without the dots.
        if (shown == kShownRanges) {
            out += ", ...";
            break;
        }
        if (!out.empty()) out += ", ";
        out += std::to_string(blocks[i]);
        if (j > i) out += "-" + std::to_string(blocks[j]);
        ++shown;
        i = j + 1;
    }
    return out;
}

CheckFinding Finding(Severity severity, CheckForm form, std::vector<CheckValue> values, std::string place,
                     bool placeIsPath) {
    CheckFinding f;
    f.severity = severity;
    f.form = form;
    f.values = std::move(values);
    f.place = std::move(place);
    f.placeIsPath = placeIsPath;
    return f;
}

}  // namespace ondrel::block_medium

/*
 * Serves one file's bytes to the views from either a span in memory or a container entry; a null
 * entry_ marks the memory case. For an entry, kept_ holds an unbroken run of bytes from offset 0
 * that only readMore lengthens, while visitRange walks longer ranges through the reused piece_
 * buffer. What one view learns about zero bytes stays in zeroAt_ and scanned_, so a later zero
 * search can start where an earlier one ended. Spans handed out point into these buffers, and a
 * later read may move or overwrite them.
 */
#include "viewer/view_data.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ondrel {

namespace {

// A Quill document is fed to its decoder in slices of this size, so that a
// limit on its paragraphs stops the decoding soon after it is met.
constexpr std::size_t kQuillSlice = 64 * 1024;

// Copies nothing: the view is valid only as long as the bytes it was made from.
std::string_view charsOf(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

ViewData::ViewData(EntryData& data) : entry_(&data), size_(data.Size()) {}

ViewData::ViewData(std::span<const std::uint8_t> bytes) : memory_(bytes), size_(bytes.size()) {}

void ViewData::readMore(std::size_t atLeast) {
    const std::size_t have = kept_.size();
    // Growing by what is already held doubles kept_ on repeated calls with 0: 8192 bytes, then
    // 16384, then 32768, until kStreamChunk caps the step. A larger atLeast overrides that cap.
    const std::size_t step = std::max({atLeast, kHexViewLimit, std::min(have, kStreamChunk)});
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(step, size_ - have));
    kept_.resize(have + n);
    try {
        entry_->Read(have, kept_.data() + have, n);
    } catch (...) {
        // The size of kept_ tells how far the data has been read, so the unfilled room must go
        // before the error leaves.
        kept_.resize(have);
        throw;
    }
}

void ViewData::visitRange(std::uint64_t from, std::uint64_t to,
                          const std::function<bool(std::span<const std::uint8_t>)>& visit) {
    std::uint64_t at = from;
    while (at < to) {
        // Pieces grow with the offset, so that a search that ends early
        // reads little past where it ends.
        const std::uint64_t step = std::clamp<std::uint64_t>(at, kHexViewLimit, kStreamChunk);
        const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(step, to - at));
        std::span<const std::uint8_t> piece;
        if (entry_ == nullptr) {
            piece = memory_.subspan(static_cast<std::size_t>(at), most);
        } else if (at < kept_.size()) {
            // A piece stops where kept_ ends even if the step allows more, which is why the loop
            // advances by piece.size() and not by most.
            piece = std::span<const std::uint8_t>(kept_).subspan(
                static_cast<std::size_t>(at), std::min<std::size_t>(most, kept_.size() - static_cast<std::size_t>(at)));
        } else {
            // The next read overwrites this buffer, so visit must not hold on to its span after
            // returning.
            piece_.resize(most);
            entry_->Read(at, piece_.data(), most);
            piece = piece_;
        }
        if (!visit(piece)) return;
        at += piece.size();
    }
}

std::span<const std::uint8_t> ViewData::Head(std::size_t n) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_));
    if (entry_ == nullptr) return memory_.first(want);
    if (kept_.size() < want) readMore(want - kept_.size());
    return std::span<const std::uint8_t>(kept_).first(want);
}

std::span<const std::uint8_t> ViewData::All() {
    if (entry_ == nullptr) return memory_;
    // The first piece checks that the container holds the file before the
    // rest is given room.
    if (kept_.empty() && size_ > 0) readMore(0);
    // The whole remainder is asked for, so this one call completes kept_.
    if (kept_.size() < size_) readMore(static_cast<std::size_t>(size_ - kept_.size()));
    return kept_;
}

bool ViewData::HoldsZero() {
    if (zeroAt_) return true;
    // Pieces arrive without their offset, so at tracks where each one starts in the data.
    std::uint64_t at = scanned_;
    visitRange(scanned_, size_, [&](std::span<const std::uint8_t> piece) {
        const auto zero = std::find(piece.begin(), piece.end(), 0);
        if (zero != piece.end()) {
            zeroAt_ = at + static_cast<std::uint64_t>(zero - piece.begin());
            return false;
        }
        at += piece.size();
        // Recorded after each clean piece, so a search ended by a read error resumes from here;
        // once no zero is found, scanned_ equals size_ and later calls read nothing.
        scanned_ = at;
        return true;
    });
    return zeroAt_.has_value();
}

TextViewContent ViewData::Text(ViewLimit limit) {
    TextViewContent view;
    std::size_t n = 0;  // bytes of the view
    std::uint64_t lines = 0;
    bool stopped = false;
    while (true) {
        // Taken again on each round because readMore may move kept_. The position n carries over,
        // so no byte is examined twice.
        const std::span<const std::uint8_t> have = entry_ == nullptr ? memory_ : std::span<const std::uint8_t>(kept_);
        for (; n < have.size(); ++n) {
            const std::uint8_t b = have[n];
            if (b == 0) {
                zeroAt_ = n;
                break;
            }
            // Tested only when a further nonzero byte exists, so data that just fills the limit is
            // not cut: with 2 lines allowed, "a\nb\n" is whole, but "a\nb\nc" stops at n = 4.
            if (n >= limit.bytes || lines >= limit.lines) {
                stopped = true;
                break;
            }
            if (b == '\n' || (b == '\r' && (n + 1 == have.size() || have[n + 1] != '\n'))) ++lines;
        }
        // An earlier HoldsZero may have searched further than this view goes, hence the maximum.
        scanned_ = std::max<std::uint64_t>(scanned_, n);
        if (n < have.size() || have.size() == size_) break;
        readMore(0);
    }
    const std::span<const std::uint8_t> have = entry_ == nullptr ? memory_ : std::span<const std::uint8_t>(kept_);
    TextLineBreaks breaks;
    view.text.reserve(n);
    breaks.Add(charsOf(have.first(n)), view.text);
    breaks.Finish(view.text);
    view.cut = stopped;
    // A view stopped by its limit says nothing about the bytes after it, so the search goes on
    // through them. Otherwise the loop met a zero or reached the end, and zeroAt_ already has the
    // answer.
    view.zeroFound = stopped ? HoldsZero() : zeroAt_.has_value();
    return view;
}

bool ViewData::StreamText(const std::function<void(std::string_view)>& sink) {
    if (entry_ != nullptr && size_ > 0) entry_->Check();
    // One object serves all the pieces, so its state carries over from each piece to the next, and
    // Finish comes once after the last.
    TextLineBreaks breaks;
    std::string shown;
    std::uint64_t at = 0;
    bool zero = false;
    visitRange(0, size_, [&](std::span<const std::uint8_t> piece) {
        const auto end = std::find(piece.begin(), piece.end(), 0);
        shown.clear();
        breaks.Add(charsOf(piece.first(static_cast<std::size_t>(end - piece.begin()))), shown);
        if (!shown.empty()) sink(shown);
        if (end != piece.end()) {
            zero = true;
            zeroAt_ = at + static_cast<std::uint64_t>(end - piece.begin());
            return false;
        }
        at += piece.size();
        return true;
    });
    shown.clear();
    breaks.Finish(shown);
    if (!shown.empty()) sink(shown);
    return zero;
}

bool ViewData::IsQuill() { return IsQuillDocument(Head(kQuillTestBytes), size_); }

bool ViewData::DecodesAsQuill() { return DecodesAsQuillDocument(Head(kQuillTestBytes), size_); }

bool ViewData::QuillRuns(const QuillDecoder::RunSink& sink, ViewLimit limit, bool* cut) {
    if (!DecodesAsQuill()) return false;
    if (entry_ != nullptr && size_ > 0) entry_->Check();
    const std::uint64_t textEnd = QuillTextEnd(Head(kQuillTestBytes));
    // Keeps the unsigned subtraction below from wrapping when textEnd lies inside the header; the
    // range is then empty.
    const std::uint64_t areaEnd = std::max(textEnd, std::uint64_t{kQuillHeaderSize});
    // The limit is compared with the area's length because adding the header size to the default
    // limit, the largest 64-bit value, would overflow.
    const std::uint64_t end = areaEnd - kQuillHeaderSize > limit.bytes ? kQuillHeaderSize + limit.bytes : areaEnd;
    // Past the limit of paragraphs, runs are dropped; one that shows
    // something (text, or a paragraph's end) means the view was cut.
    std::uint64_t paragraphs = 0;
    bool dropped = false;
    QuillDecoder decoder([&](const QuillRun& run) {
        if (paragraphs >= limit.lines) {
            dropped = dropped || !run.text.empty() || run.endsParagraph;
            return;
        }
        sink(run);
        if (run.endsParagraph) ++paragraphs;
    });
    visitRange(kQuillHeaderSize, end, [&](std::span<const std::uint8_t> piece) {
        // Checks dropped between slices: a piece of 150 KiB goes in as 65536, 65536 and 22528
        // bytes, and the rest is skipped once a run is dropped.
        for (std::size_t at = 0; at < piece.size() && !dropped; at += kQuillSlice)
            decoder.Feed(piece.subspan(at, std::min(kQuillSlice, piece.size() - at)));
        return !dropped;
    });
    decoder.Finish();
    // Worked out after Finish, since a run it delivers passes through the same filter and can
    // still set dropped.
    if (cut != nullptr) *cut = dropped || end < textEnd;
    return true;
}

ViewKind ViewData::FirstView() {
    // Tested first because it needs only the head, while HoldsZero may read all the data; a Quill
    // document is also shown as one even if it holds zero bytes.
    if (DecodesAsQuill()) return ViewKind::Quill;
    return HoldsZero() ? ViewKind::Hex : ViewKind::Text;
}

void ViewData::Stream(const DataSink& sink) {
    if (entry_ == nullptr) return StreamBytes(memory_.data(), memory_.size(), sink);
    // An empty entry also ends here, as both sizes are 0, so Check is called only when there is
    // data.
    if (kept_.size() == size_) return StreamBytes(kept_.data(), kept_.size(), sink);
    entry_->Check();
    entry_->Stream(sink);
}

HexViewContent HexView(ViewData& data, std::uint8_t language, Charset charset) {
    return HexViewOfHead(data.Head(kHexViewLimit), data.Size(), language, charset);
}

}  // namespace ondrel

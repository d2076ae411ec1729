// The bytes of one file that the viewer's views show, read from the file's
// data as a view needs them: the Quill test and the hex view read the first
// 8192 bytes and keep them; the text view keeps the bytes it shows (all of
// them before the first zero byte, or the first ones up to a limit), and
// every whole view (the Quill document, the text streamed, the search for
// a zero byte) goes through the data in bounded pieces without keeping it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "container/entry_data.h"
#include "viewer/quill.h"
#include "viewer/view_content.h"

namespace ondrel {

// How much of a file a view takes at most: its first `bytes` bytes, and no
// more than `lines` lines (text) or paragraphs (Quill).
struct ViewLimit {
    std::uint64_t bytes = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t lines = std::numeric_limits<std::uint64_t>::max();
};

// The views of the explorer's window: the first 4 MB, and at most 100,000
// lines (the text control takes as many lines in a quarter of a second,
// but a million in seconds and hundreds of megabytes).
inline constexpr ViewLimit kWindowViewLimit{std::uint64_t{4} << 20, 100000};

class ViewData {
public:
    // Over a file's data in its container; data must outlive this object.
    explicit ViewData(EntryData& data);
    // Over data in memory, which must outlive this object.
    explicit ViewData(std::span<const std::uint8_t> bytes);
    ViewData(const ViewData&) = delete;
    ViewData& operator=(const ViewData&) = delete;

    std::uint64_t Size() const { return size_; }
    // The first min(n, Size()) bytes.
    std::span<const std::uint8_t> Head(std::size_t n);
    // All the data (kept: for small files and the web page).
    std::span<const std::uint8_t> All();
    // The data holds a zero byte (looked for through the whole data once,
    // in bounded pieces).
    bool HoldsZero();
    // The text view: the bytes before the first zero byte, as
    // TextViewContent says, up to the limit (cut says whether it was met).
    TextViewContent Text(ViewLimit limit = {});
    // The whole text view in pieces, as Text gives it, kept nowhere;
    // returns whether the data holds a zero byte. A damaged chain raises
    // its error before the first piece.
    bool StreamText(const std::function<void(std::string_view)>& sink);
    // IsQuillDocument and DecodesAsQuillDocument on the first bytes.
    bool IsQuill();
    bool DecodesAsQuill();
    // The runs of the document, decoded as its data are read in bounded
    // pieces: false (and no run) when the data does not decode as a Quill
    // document. With a limit, the decoding stops after the text area's
    // first limit.bytes bytes or its limit.lines-th paragraph end, and
    // *cut says whether there was more. A damaged chain raises its error
    // before the first run.
    bool QuillRuns(const QuillDecoder::RunSink& sink, ViewLimit limit = {}, bool* cut = nullptr);
    // Quill when the data decodes as a Quill document, else text when it
    // holds no zero byte, else hex.
    ViewKind FirstView();
    // All the data, as EntryData::Stream passes it (from what is kept when
    // everything has been read); a damaged chain raises its error before
    // the first piece.
    void Stream(const DataSink& sink);

private:
    // Reads the next piece of the data into kept_: at least `atLeast` bytes
    // more (when there are that many), and never less than the hex view.
    void readMore(std::size_t atLeast);
    // The data's bytes [from, to) passed to visit in order, in pieces of
    // at most kStreamChunk, from kept_ as far as it goes and then read
    // into a buffer that is reused; visit returns false to stop.
    void visitRange(std::uint64_t from, std::uint64_t to,
                    const std::function<bool(std::span<const std::uint8_t>)>& visit);

    EntryData* entry_ = nullptr;
    std::span<const std::uint8_t> memory_;  // when not over an entry
    std::uint64_t size_ = 0;
    std::vector<std::uint8_t> kept_;  // the first bytes of the entry's data read so far
    std::vector<std::uint8_t> piece_;
    std::optional<std::uint64_t> zeroAt_;  // the first zero byte, once found
    std::uint64_t scanned_ = 0;            // bytes known to hold no zero
};

// The hex view of the data's first 8192 bytes.
HexViewContent HexView(ViewData& data, std::uint8_t language, Charset charset = Charset::Windows1252);

}  // namespace ondrel

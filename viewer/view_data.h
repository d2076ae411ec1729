// The bytes of one file that the viewer's views show, read from the file's
// data as a view needs them and kept for the next view: the Quill test and
// the hex view read the first 8192 bytes, the text view reads on up to its
// first zero byte, and only the Quill view reads everything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "container/entry_data.h"
#include "viewer/view_content.h"

namespace ondrel {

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
    // All the data.
    std::span<const std::uint8_t> All();
    // The bytes before the first zero byte, read no further than the piece
    // that holds it.
    TextViewContent Text();
    // IsQuillDocument and DecodesAsQuillDocument on the first bytes.
    bool IsQuill();
    bool DecodesAsQuill();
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

    EntryData* entry_ = nullptr;
    std::span<const std::uint8_t> memory_;  // when not over an entry
    std::uint64_t size_ = 0;
    std::vector<std::uint8_t> kept_;  // the first bytes of the entry's data read so far
    std::size_t scanned_ = 0;         // bytes of kept_ known to hold no zero
};

// The hex view of the data's first 8192 bytes.
HexViewContent HexView(ViewData& data, std::uint8_t language, Charset charset = Charset::Windows1252);

}  // namespace ondrel

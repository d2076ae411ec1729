// Quill documents: recognising them in a file's data and decoding their text
// into styled runs. Works on plain bytes; knows nothing of windows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ondrel {

// The font styles in force for a run; all false is plain text.
struct RunStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    bool plain() const { return !bold && !italic && !underline && !strikeOut; }
    friend bool operator==(const RunStyle&, const RunStyle&) = default;
};

// One styled piece of decoded text, in document order.
struct QuillRun {
    std::string text;  // bytes as stored (Windows-1252 codes, no QL translation); may be empty
    RunStyle style;
    bool endsParagraph = false;  // a paragraph end closed the run

    friend bool operator==(const QuillRun&, const QuillRun&) = default;
};

// The document header: a 16-bit header length (20), the format id, then the
// 32-bit end of the text area.
inline constexpr std::size_t kQuillHeaderSize = 20;
inline constexpr const char* kQuillFormatId = "vrm1qdf0";

// True when data is longer than the header, the header length is 20, the
// format id matches and the text end's top byte is below 0x80. Reads nothing
// past offset 10.
bool IsQuillDocument(std::span<const std::uint8_t> data);
// The same tests on the first bytes of data of the given size (head holds
// at least 14 bytes when the data does).
bool IsQuillDocument(std::span<const std::uint8_t> head, std::uint64_t size);
// IsQuillDocument, and the text end + 20 does not pass the data's end:
// exactly when DecodeQuillDocument gives runs.
bool DecodesAsQuillDocument(std::span<const std::uint8_t> head, std::uint64_t size);
// Bytes of the data that the two tests above read.
inline constexpr std::size_t kQuillTestBytes = 14;

// The offset at which the text area of a document that
// DecodesAsQuillDocument ends (from its first 14 bytes).
std::uint64_t QuillTextEnd(std::span<const std::uint8_t> head);

// Decodes a document's text area fed in pieces, handing each run on as it
// ends, so that a document of any size is decoded in the memory of its
// longest run. Feed it the bytes from offset 20 on, in order.
class QuillDecoder {
public:
    using RunSink = std::function<void(const QuillRun&)>;
    explicit QuillDecoder(RunSink sink) : sink_(std::move(sink)) {}
    void Feed(std::span<const std::uint8_t> bytes);
    // Hands on the last run, which may be empty. Call once, after the
    // text area's last byte (or wherever the decoding stops).
    void Finish();

private:
    void close(bool endsParagraph);

    RunSink sink_;
    QuillRun current_;
    int preamble_ = 2;  // zero bytes still to skip: the page header's and footer's ends
};

// The document's runs, at least one (the last may be empty), or nothing when
// data is not a Quill document or its text end + 20 passes the data's end.
// The text area runs from offset 20 up to the text end; everything up to and
// including its second zero byte (the page header and footer) is skipped.
std::optional<std::vector<QuillRun>> DecodeQuillDocument(std::span<const std::uint8_t> data);

}  // namespace ondrel

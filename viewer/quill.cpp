/*
 * Recognises a document by its fixed header and turns its text area into styled runs. A caller
 * tests the first bytes, feeds what follows the header to a decoder and ends with Finish;
 * DecodeQuillDocument does all of this for data held whole. The decoder keeps the zeros left to
 * skip and the run so far between calls, so a piece may end anywhere, even between a style code
 * and its text.
 */
#include "viewer/quill.h"

#include "container/bytes.h"
#include "container/qlwa_header.h"

namespace ondrel {

namespace {

constexpr std::uint8_t kParagraphEnd = 0;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kBold = 15;
constexpr std::uint8_t kUnderline = 16;
constexpr std::uint8_t kStrikeOut = 17;
constexpr std::uint8_t kItalic = 18;

}  // namespace

bool IsQuillDocument(std::span<const std::uint8_t> data) { return IsQuillDocument(data, data.size()); }

bool IsQuillDocument(std::span<const std::uint8_t> head, std::uint64_t size) {
    // A bare header with nothing after it is refused too. The length of head is settled here,
    // before any byte is read.
    if (size <= kQuillHeaderSize || head.size() < kQuillTestBytes) return false;
    return be16(head.data()) == kQuillHeaderSize && BytesEqual(head.data() + 2, kQuillFormatId, 8) && head[10] < 0x80;
}

bool DecodesAsQuillDocument(std::span<const std::uint8_t> head, std::uint64_t size) {
    // With a text end of 100 the data must hold at least 120 bytes, although decoding stops at
    // offset 100.
    return IsQuillDocument(head, size) && std::uint64_t{be32(head.data() + 10)} + kQuillHeaderSize <= size;
}

std::uint64_t QuillTextEnd(std::span<const std::uint8_t> head) { return be32(head.data() + 10); }

// The sink gets a reference to current_, whose text is cleared straight afterwards, so it must
// copy what it keeps. The style is left for the caller to change.
void QuillDecoder::close(bool endsParagraph) {
    current_.endsParagraph = endsParagraph;
    sink_(current_);
    current_.text.clear();
    current_.endsParagraph = false;
}

void QuillDecoder::Feed(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        if (preamble_ > 0) {
            if (b == 0) --preamble_;
            continue;
        }
        if (b >= 32 || b == kTab) {
            // The plain text up to the next code at once.
            std::size_t end = i + 1;
            while (end < bytes.size() && (bytes[end] >= 32 || bytes[end] == kTab)) ++end;
            current_.text.append(reinterpret_cast<const char*>(bytes.data() + i), end - i);
            i = end - 1;
            continue;
        }
        bool RunStyle::*toggled = nullptr;
        switch (b) {
            case kParagraphEnd:
                close(true);
                current_.style = RunStyle{};  // the next run starts plain
                continue;
            case kBold: toggled = &RunStyle::bold; break;
            case kUnderline: toggled = &RunStyle::underline; break;
            case kStrikeOut: toggled = &RunStyle::strikeOut; break;
            case kItalic: toggled = &RunStyle::italic; break;
            default: continue;  // other control codes are dropped, line ends included
        }
        // A style code ends the run in the old style; the next one carries the new.
        RunStyle next = current_.style;
        // Each code flips its style: "a", 15, "b", 15, "c" gives a plain, a bold and a plain run.
        next.*toggled = !(next.*toggled);
        close(false);
        current_.style = next;
    }
}

void QuillDecoder::Finish() { close(false); }

std::optional<std::vector<QuillRun>> DecodeQuillDocument(std::span<const std::uint8_t> data) {
    if (!DecodesAsQuillDocument(data, data.size())) return std::nullopt;
    const std::uint64_t textEnd = QuillTextEnd(data);
    std::vector<QuillRun> runs;
    QuillDecoder decoder([&](const QuillRun& run) { runs.push_back(run); });
    // A text end below 20 would make the unsigned difference wrap. Without the feed, Finish still
    // gives one empty run.
    if (textEnd > kQuillHeaderSize)
        decoder.Feed(data.subspan(kQuillHeaderSize, static_cast<std::size_t>(textEnd - kQuillHeaderSize)));
    decoder.Finish();
    return runs;
}

}  // namespace ondrel

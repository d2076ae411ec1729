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

// The zero bytes that end the page header and the page footer.
constexpr int kPreambleZeros = 2;

}  // namespace

bool IsQuillDocument(std::span<const std::uint8_t> data) { return IsQuillDocument(data, data.size()); }

bool IsQuillDocument(std::span<const std::uint8_t> head, std::uint64_t size) {
    if (size <= kQuillHeaderSize || head.size() < kQuillTestBytes) return false;
    return be16(head.data()) == kQuillHeaderSize && BytesEqual(head.data() + 2, kQuillFormatId, 8) && head[10] < 0x80;
}

bool DecodesAsQuillDocument(std::span<const std::uint8_t> head, std::uint64_t size) {
    return IsQuillDocument(head, size) && std::uint64_t{be32(head.data() + 10)} + kQuillHeaderSize <= size;
}

std::optional<std::vector<QuillRun>> DecodeQuillDocument(std::span<const std::uint8_t> data) {
    if (!DecodesAsQuillDocument(data, data.size())) return std::nullopt;
    const std::uint64_t textEnd = be32(data.data() + 10);

    std::vector<QuillRun> runs;
    QuillRun current;
    int preamble = kPreambleZeros;
    const auto close = [&](bool endsParagraph) {
        current.endsParagraph = endsParagraph;
        runs.push_back(std::move(current));
        current = QuillRun{};
    };
    for (std::uint64_t i = kQuillHeaderSize; i < textEnd; ++i) {
        const std::uint8_t b = data[i];
        if (preamble > 0) {
            if (b == 0) --preamble;
            continue;
        }
        if (b >= 32 || b == kTab) {
            current.text.push_back(static_cast<char>(b));
            continue;
        }
        bool RunStyle::*toggled = nullptr;
        switch (b) {
            case kParagraphEnd:
                close(true);  // the next run starts plain
                continue;
            case kBold: toggled = &RunStyle::bold; break;
            case kUnderline: toggled = &RunStyle::underline; break;
            case kStrikeOut: toggled = &RunStyle::strikeOut; break;
            case kItalic: toggled = &RunStyle::italic; break;
            default: continue;  // other control codes are dropped, line ends included
        }
        // A style code ends the run in the old style; the next one carries the new.
        RunStyle next = current.style;
        next.*toggled = !(next.*toggled);
        close(false);
        current.style = next;
    }
    close(false);
    return runs;
}

}  // namespace ondrel

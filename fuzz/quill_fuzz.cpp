// Decodes arbitrary bytes as a Quill document and builds every view of them:
// the Quill runs and their text and HTML forms, the text view and the hex
// view in both languages; the views streamed give what the whole decoding
// gives.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "viewer/quill.h"
#include "viewer/quill_export.h"
#include "viewer/view_content.h"
#include "viewer/view_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ondrel;
    const std::span<const std::uint8_t> bytes(data, size);
    const bool quill = IsQuillDocument(bytes);
    const auto runs = DecodeQuillDocument(bytes);
    if (runs) {
        if (!quill || runs->empty()) std::abort();
        std::size_t text = 0;
        for (const QuillRun& run : *runs) text += run.text.size();
        if (text > size) std::abort();
        QuillToText(*runs);
        QuillToHtml(*runs, "fuzz");
        std::size_t streamed = 0;
        ViewData data(bytes);
        data.QuillRuns([&](const QuillRun& run) {
            if (streamed >= runs->size() || !(run == (*runs)[streamed])) std::abort();
            ++streamed;
        });
        if (streamed != runs->size()) std::abort();
    }
    if ((FirstView(bytes) == ViewKind::Quill) != runs.has_value()) std::abort();
    const TextViewContent view = TextView(bytes);
    if (view.text.size() > size) std::abort();
    std::string streamedText;
    ViewData textData(bytes);
    if (textData.StreamText([&](std::string_view piece) { streamedText += piece; }) != view.zeroFound ||
        streamedText != view.text)
        std::abort();
    for (std::uint8_t language = 0; language < 2; ++language) {
        const HexViewContent hex = HexView(bytes, language);
        if (hex.lines.size() > kHexViewLimit / kHexBytesPerLine) std::abort();
        (void)hex.text();
    }
    return 0;
}

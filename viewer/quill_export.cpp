#include "viewer/quill_export.h"

#include "container/charset.h"

namespace ondrel {

namespace {

constexpr std::string_view kStyleSheet =
    "body { margin: 2em auto; max-width: 42em; padding: 0 1em; background: #fdfcf8; color: #222;\n"
    "       font-family: Georgia, 'Times New Roman', serif; font-size: 1.05em; line-height: 1.5; }\n"
    ".document { white-space: pre-wrap; tab-size: 8; -moz-tab-size: 8; overflow-wrap: break-word; }\n"
    ".document p { margin: 0 0 0.6em; min-height: 1.5em; }\n";

// The paragraphs: runs up to and including the one that ends each paragraph;
// the runs after the last paragraph end make one more when they hold text.
template <typename Visit>
void forEachParagraph(const std::vector<QuillRun>& runs, Visit visit) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].endsParagraph) {
            visit(begin, i + 1);
            begin = i + 1;
        }
    }
    bool rest = false;
    for (std::size_t i = begin; i < runs.size(); ++i) rest = rest || !runs[i].text.empty();
    if (rest) visit(begin, runs.size());
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    const auto reference = [&](unsigned value) {
        out += "&#x";
        out.push_back(kHex[(value >> 4) & 15]);
        out.push_back(kHex[value & 15]);
        out.push_back(';');
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto b = static_cast<unsigned char>(c);
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            reference(static_cast<unsigned char>(text[++i]));  // a C1 control
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\t':
            case '\n':
            case '\r': out.push_back(c); break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    reference(b);
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

std::string QuillToText(const std::vector<QuillRun>& runs, Charset charset) {
    std::string out;
    forEachParagraph(runs, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) out += decodeText(runs[i].text, charset);
        out.push_back('\n');
    });
    return out;
}

std::string QuillToHtml(const std::vector<QuillRun>& runs, std::string_view title, Charset charset) {
    std::string out =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    out += HtmlEscape(title);
    out += "</title>\n<style>\n";
    out += kStyleSheet;
    out += "</style>\n</head>\n<body>\n<div class=\"document\">\n";
    forEachParagraph(runs, [&](std::size_t begin, std::size_t end) {
        out += "<p>";
        for (std::size_t i = begin; i < end; ++i) {
            const QuillRun& run = runs[i];
            if (run.text.empty()) continue;
            const RunStyle& s = run.style;
            if (s.bold) out += "<b>";
            if (s.italic) out += "<i>";
            if (s.underline) out += "<u>";
            if (s.strikeOut) out += "<s>";
            out += HtmlEscape(decodeText(run.text, charset));
            if (s.strikeOut) out += "</s>";
            if (s.underline) out += "</u>";
            if (s.italic) out += "</i>";
            if (s.bold) out += "</b>";
        }
        out += "</p>\n";
    });
    out += "</div>\n</body>\n</html>\n";
    return out;
}

std::string QuillDocumentPage(const std::vector<QuillRun>& runs, std::string_view qlName, Charset charset) {
    return QuillToHtml(runs, decodeText(qlName, charset), charset);
}

std::string QuillPageFileName(std::string_view qlName, Charset charset) {
    return decodeText(qlName, charset) + ".html";
}

}  // namespace ondrel

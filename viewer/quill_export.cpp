/*
 * Converts runs to UTF-8 text or to an HTML page through two writers, which gather output in a
 * buffer and pass it to a sink once it reaches kPieceSize. Each takes the runs in document order
 * through Add and then one Finish, which ends an open paragraph and passes on the rest. The
 * functions that return a whole string drive the same writers with a sink that appends, so both
 * ways give the same output.
 */
#include "viewer/quill_export.h"

#include "container/charset.h"

namespace ondrel {

namespace {

constexpr std::string_view kStyleSheet =
    "body { margin: 2em auto; max-width: 42em; padding: 0 1em; background: #fdfcf8; color: #222;\n"
    "       font-family: Georgia, 'Times New Roman', serif; font-size: 1.05em; line-height: 1.5; }\n"
    ".document { white-space: pre-wrap; tab-size: 8; -moz-tab-size: 8; overflow-wrap: break-word; }\n"
    ".document p { margin: 0 0 0.6em; min-height: 1.5em; }\n";

// Output is passed on once this much of it is made.
constexpr std::size_t kPieceSize = 64 * 1024;

constexpr std::string_view kPageEnd = "</div>\n</body>\n</html>\n";

}  // namespace

// Works byte by byte on valid UTF-8. Bytes from 0x80 up are copied as they are, which keeps longer
// characters whole; the C1 controls are the exception.
std::string HtmlEscape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Two hex digits are enough, because the values passed in are single bytes.
    const auto reference = [&](unsigned value) {
        out += "&#x";
        out.push_back(kHex[(value >> 4) & 15]);
        out.push_back(kHex[value & 15]);
        out.push_back(';');
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto b = static_cast<unsigned char>(c);
        // UTF-8 writes the C1 controls as C2 followed by 80 to 9F: C2 85 becomes the reference for
        // 85, while C2 A0 is copied. In valid UTF-8 no lower byte can follow C2, so only the upper
        // bound is tested.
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

QuillTextWriter::QuillTextWriter(TextSink sink, Charset charset) : sink_(std::move(sink)), charset_(charset) {}

// Called after a whole run has been added, so output is cut between runs and never inside one.
void QuillTextWriter::flushIfFull() {
    if (out_.size() < kPieceSize) return;
    sink_(out_);
    out_.clear();
}

void QuillTextWriter::Add(const QuillRun& run) {
    if (!run.text.empty()) {
        out_ += decodeText(run.text, charset_);
        // Styled runs of one paragraph simply join: "a", then "b" with a paragraph end, gives "ab"
        // and one line feed.
        open_ = true;
    }
    if (run.endsParagraph) {
        out_.push_back('\n');
        open_ = false;
    }
    flushIfFull();
}

void QuillTextWriter::Finish() {
    // An unfinished last paragraph that holds text gets its line end.
    if (open_) out_.push_back('\n');
    open_ = false;
    // For a document without text or paragraph ends the sink is not called at all.
    if (!out_.empty()) sink_(out_);
    out_.clear();
}

// The head only goes into the buffer; the sink is first called from Add or Finish.
QuillHtmlWriter::QuillHtmlWriter(TextSink sink, std::string_view title, Charset charset)
    : sink_(std::move(sink)), charset_(charset) {
    out_ =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    out_ += HtmlEscape(title);
    out_ += "</title>\n<style>\n";
    out_ += kStyleSheet;
    out_ += "</style>\n</head>\n<body>\n<div class=\"document\">\n";
}

void QuillHtmlWriter::flushIfFull() {
    if (out_.size() < kPieceSize) return;
    sink_(out_);
    out_.clear();
}

void QuillHtmlWriter::Add(const QuillRun& run) {
    // A paragraph is every run up to and including the one that ends it;
    // the runs after the last paragraph end make one more when they hold
    // text. Its <p> is written with its first text, or with its end.
    if (!open_ && (!run.text.empty() || run.endsParagraph)) {
        out_ += "<p>";
        open_ = true;
    }
    if (!run.text.empty()) {
        // Tags are closed within the run, in reverse order, so they nest properly and never reach
        // across a paragraph's end.
        const RunStyle& s = run.style;
        if (s.bold) out_ += "<b>";
        if (s.italic) out_ += "<i>";
        if (s.underline) out_ += "<u>";
        if (s.strikeOut) out_ += "<s>";
        // Decoding comes first, because HtmlEscape looks for UTF-8 sequences, not for single-byte
        // codes.
        out_ += HtmlEscape(decodeText(run.text, charset_));
        if (s.strikeOut) out_ += "</s>";
        if (s.underline) out_ += "</u>";
        if (s.italic) out_ += "</i>";
        if (s.bold) out_ += "</b>";
    }
    if (run.endsParagraph) {
        out_ += "</p>\n";
        open_ = false;
    }
    flushIfFull();
}

void QuillHtmlWriter::Finish() {
    if (open_) out_ += "</p>\n";
    open_ = false;
    out_ += kPageEnd;
    sink_(out_);
    out_.clear();
}

QuillHtmlWriter QuillDocumentPageWriter(TextSink sink, std::string_view qlName, Charset charset) {
    return QuillHtmlWriter(std::move(sink), decodeText(qlName, charset), charset);
}

std::string QuillToText(const std::vector<QuillRun>& runs, Charset charset) {
    std::string out;
    QuillTextWriter writer([&](std::string_view piece) { out += piece; }, charset);
    for (const QuillRun& run : runs) writer.Add(run);
    // Needed before out is returned: what has not yet filled a piece is still in the writer.
    writer.Finish();
    return out;
}

std::string QuillToHtml(const std::vector<QuillRun>& runs, std::string_view title, Charset charset) {
    std::string out;
    QuillHtmlWriter writer([&](std::string_view piece) { out += piece; }, title, charset);
    for (const QuillRun& run : runs) writer.Add(run);
    writer.Finish();
    return out;
}

std::string QuillDocumentPage(const std::vector<QuillRun>& runs, std::string_view qlName, Charset charset) {
    return QuillToHtml(runs, decodeText(qlName, charset), charset);
}

std::string QuillPageFileName(std::string_view qlName, Charset charset) {
    return decodeText(qlName, charset) + ".html";
}

}  // namespace ondrel

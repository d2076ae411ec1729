// Quill documents converted for use outside the QL: a standalone HTML page
// and plain text, both UTF-8. The run texts are decoded from Windows-1252,
// or from the QL character set when asked.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "container/charset.h"
#include "viewer/quill.h"

namespace ondrel {

// Where converted text goes, in pieces (UTF-8, each piece whole characters).
using TextSink = std::function<void(std::string_view)>;

// The conversions below, run by run as a QuillDecoder hands them on: the
// output is passed to the sink in pieces of up to 64 KB as it is made, so
// that converting holds no more than the current run and one piece.
// Finish writes the end; nothing is passed on after it.
class QuillTextWriter {
public:
    QuillTextWriter(TextSink sink, Charset charset = Charset::Windows1252);
    void Add(const QuillRun& run);
    void Finish();

private:
    void flushIfFull();

    TextSink sink_;
    Charset charset_;
    std::string out_;
    bool open_ = false;  // text since the last paragraph end
};

class QuillHtmlWriter {
public:
    // Writes the page's head, titled `title` (UTF-8).
    QuillHtmlWriter(TextSink sink, std::string_view title, Charset charset = Charset::Windows1252);
    void Add(const QuillRun& run);
    void Finish();

private:
    void flushIfFull();

    TextSink sink_;
    Charset charset_;
    std::string out_;
    bool open_ = false;  // a <p> waits for its end
};

// The writer of the page QuillDocumentPage gives: titled with the QL name
// qlName (bytes) in charset.
QuillHtmlWriter QuillDocumentPageWriter(TextSink sink, std::string_view qlName, Charset charset);

// The document as text: each paragraph end becomes a line feed, and an
// unfinished last paragraph that holds text gets one too. Tabs stay tabs.
std::string QuillToText(const std::vector<QuillRun>& runs, Charset charset = Charset::Windows1252);

// A standalone HTML page with a small stylesheet: one <p> per paragraph,
// bold, italic, underline and strike-out as <b>, <i>, <u> and <s>, tabs and
// runs of blanks kept. title (UTF-8) names the page.
std::string QuillToHtml(const std::vector<QuillRun>& runs, std::string_view title,
                        Charset charset = Charset::Windows1252);

// The page of a document whose QL name is qlName (bytes): QuillToHtml titled
// with the name in charset. ondrel-cli quill --to html and the viewer's Save
// as HTML both write it.
std::string QuillDocumentPage(const std::vector<QuillRun>& runs, std::string_view qlName, Charset charset);

// The file name proposed for a document's page: its QL name in charset
// followed by ".html".
std::string QuillPageFileName(std::string_view qlName, Charset charset);

// Text (UTF-8) escaped for HTML content and attribute values: & < > " as
// named references, and the control characters but tab and the line ends
// (C0, DEL and the C1 controls U+0080-U+009F) as numeric ones, "&#x7F;".
// (A browser reads &#x81; &#x8D; &#x8F; &#x90; &#x9D;, the C1 controls that
// Windows-1252 leaves undefined, as themselves.)
std::string HtmlEscape(std::string_view text);

}  // namespace ondrel

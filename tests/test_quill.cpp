// Quill documents: the header rules, the text area's bounds, the runs that
// the style codes and paragraph ends make, real documents, and the HTML and
// text conversions.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "container/bytes.h"
#include "tests/support/demo_image.h"
#include "tests/support/samples.h"
#include "viewer/quill.h"
#include "viewer/quill_export.h"
#include "viewer/view_data.h"

using namespace ondrel;
using namespace ondrel::test;
using namespace std::literals;

namespace {

// A run; style letters b, i, u, s; endsParagraph written as a trailing "|".
QuillRun run(std::string text, std::string_view style = "") {
    QuillRun r;
    r.text = std::move(text);
    r.style.bold = style.find('b') != std::string_view::npos;
    r.style.italic = style.find('i') != std::string_view::npos;
    r.style.underline = style.find('u') != std::string_view::npos;
    r.style.strikeOut = style.find('s') != std::string_view::npos;
    r.endsParagraph = style.find('|') != std::string_view::npos;
    return r;
}

std::string show(const std::vector<QuillRun>& runs) {
    std::string out;
    for (const QuillRun& r : runs) {
        out += "[" + r.text + "/";
        if (r.style.bold) out += 'b';
        if (r.style.italic) out += 'i';
        if (r.style.underline) out += 'u';
        if (r.style.strikeOut) out += 's';
        if (r.endsParagraph) out += '|';
        out += "]";
    }
    return out;
}

// The smallest document: the 20-byte header and one more byte.
Bytes minimalDocument() {
    Bytes doc(21, 'x');
    putBe16(doc.data(), 20);
    std::copy_n("vrm1qdf0", 8, doc.begin() + 2);
    putBe32(doc.data() + 10, 0);
    return doc;
}

}  // namespace

TEST(Quill, HeaderRules) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        bool quill;
    };
    const Case cases[] = {
        {"21 bytes with a sound header", [](Bytes&) {}, true},
        {"exactly 20 bytes", [](Bytes& d) { d.resize(20); }, false},
        {"empty", [](Bytes& d) { d.clear(); }, false},
        {"header length 0x0114", [](Bytes& d) { d[0] = 1; }, false},
        {"header length 21", [](Bytes& d) { d[1] = 21; }, false},
        {"format id in upper case", [](Bytes& d) { d[2] = 'V'; }, false},
        {"last format id byte", [](Bytes& d) { d[9] = '1'; }, false},
        {"text end top byte 0x7F", [](Bytes& d) { d[10] = 0x7F; }, true},
        {"text end top byte 0x80", [](Bytes& d) { d[10] = 0x80; }, false},
        {"text end top byte 0xFF", [](Bytes& d) { d[10] = 0xFF; }, false},
        {"bytes after offset 10 are not looked at", [](Bytes& d) { std::fill(d.begin() + 11, d.end(), 0xFF); }, true},
    };
    for (const Case& c : cases) {
        Bytes doc = minimalDocument();
        c.change(doc);
        EXPECT_EQ(IsQuillDocument(doc), c.quill) << c.what;
        if (!c.quill) {
            EXPECT_FALSE(DecodeQuillDocument(doc)) << c.what;
        }
    }
}

TEST(Quill, TextEndBounds) {
    // 100 bytes: header, an empty preamble, "AB", then letters to the end.
    Bytes doc = minimalDocument();
    doc.resize(20);
    const std::string rest = "\0\0AB"s + std::string(76, 'z');
    doc.insert(doc.end(), rest.begin(), rest.end());
    ASSERT_EQ(doc.size(), 100u);
    struct Case {
        std::uint32_t textEnd;
        std::optional<std::string> runs;
    };
    const Case cases[] = {
        {24, "[AB/]"},
        {80, "[AB" + std::string(56, 'z') + "/]"},  // the last 20 bytes are not decoded
        {81, std::nullopt},                         // text end + 20 passes the end
        {0x7FFFFFFF, std::nullopt},
        {22, "[/]"},  // the text area ends with the preamble
        {20, "[/]"},
        {0, "[/]"},
    };
    for (const Case& c : cases) {
        putBe32(doc.data() + 10, c.textEnd);
        ASSERT_TRUE(IsQuillDocument(doc)) << c.textEnd;
        const auto runs = DecodeQuillDocument(doc);
        ASSERT_EQ(runs.has_value(), c.runs.has_value()) << c.textEnd;
        if (runs) {
            EXPECT_EQ(show(*runs), *c.runs) << c.textEnd;
        }
    }
}

TEST(Quill, CodesMakeRuns) {
    struct Case {
        std::string_view body;
        std::vector<QuillRun> runs;
        std::string_view preamble = "\0page nnn\0"sv;
    };
    const Case cases[] = {
        {"AB\x0F"
         "CD\x0F"
         "EF\0GH"sv,
         {run("AB"), run("CD", "b"), run("EF", "|"), run("GH")}},
        // A paragraph end closes the bold style.
        {"\x0FX\0Y"sv, {run(""), run("X", "b|"), run("Y")}},
        // Two codes in a row leave an empty run between them.
        {"\x0F\x12Z"sv, {run(""), run("", "b"), run("Z", "bi")}},
        {"\x10u\x11us\x10s\x11."sv, {run(""), run("u", "u"), run("us", "us"), run("s", "s"), run(".")}},
        {"a\x0A\x0D\x01\x08\x0B\x0E\x13\x1F"
         "b\tc"sv,
         {run("ab\tc")}},
        {"\x80\xE9\xFF\x7F"sv, {run("\x80\xE9\xFF\x7F")}},
        {"A\0"sv, {run("A", "|"), run("")}},
        {""sv, {run("")}},
        // Codes inside the page header and footer are not interpreted.
        {"A"sv,
         {run("A")},
         "\x0F"
         "h\x12\0\x10"
         "f\0"sv},
        // Without two zero bytes the whole text area is preamble.
        {"no second zero"sv, {run("")}, "\0"sv},
    };
    for (const Case& c : cases) {
        const Bytes doc = quillDocument(c.body, c.preamble);
        const auto runs = DecodeQuillDocument(doc);
        ASSERT_TRUE(runs) << show(c.runs);
        EXPECT_EQ(show(*runs), show(c.runs));
        // Fed a byte at a time, and as the views stream it: the same runs.
        std::vector<QuillRun> bytewise;
        QuillDecoder decoder([&](const QuillRun& r) { bytewise.push_back(r); });
        for (std::size_t i = kQuillHeaderSize; i < QuillTextEnd(doc); ++i) decoder.Feed(std::span(doc).subspan(i, 1));
        decoder.Finish();
        EXPECT_EQ(show(bytewise), show(c.runs));
        std::vector<QuillRun> streamed;
        ViewData view(doc);
        EXPECT_TRUE(view.QuillRuns([&](const QuillRun& r) { streamed.push_back(r); }));
        EXPECT_EQ(show(streamed), show(c.runs));
    }
}

TEST(Quill, ViewsStopAtTheirLimit) {
    struct Case {
        ViewLimit limit;
        std::string runs;
        bool cut;
    };
    // "ab\0cd\0\x0F\x0F\0" after the preamble's two zero bytes: three
    // paragraphs, the last one of three empty runs, and an empty run after.
    const Case cases[] = {
        {{}, "[ab/|][cd/|][/][/b][/|][/]", false},
        {{100, 3}, "[ab/|][cd/|][/][/b][/|]", false},  // only an empty run is left out
        {{100, 2}, "[ab/|][cd/|]", true},
        {{100, 1}, "[ab/|]", true},
        {{6, 100}, "[ab/|][c/]", true},  // the text area's first 6 bytes, the preamble's included
        {{5, 100}, "[ab/|][/]", true},
    };
    const Bytes doc = quillDocument("ab\0cd\0\x0F\x0F\0"sv, "\0\0"sv);
    for (const Case& c : cases) {
        ViewData view(doc);
        std::vector<QuillRun> runs;
        bool cut = false;
        EXPECT_TRUE(view.QuillRuns([&](const QuillRun& r) { runs.push_back(r); }, c.limit, &cut));
        EXPECT_EQ(show(runs), c.runs) << c.limit.bytes << " " << c.limit.lines;
        EXPECT_EQ(cut, c.cut) << c.runs;
    }
    const Bytes text = bytesOf("not a document");
    ViewData notQuill(text);
    EXPECT_FALSE(notQuill.QuillRuns([](const QuillRun&) { ADD_FAILURE(); }));
}

TEST(Quill, RealDocumentsDecode) {
    ONDREL_NEED_SAMPLES(samples);
    struct Case {
        const char* file;
        std::string_view present;
        std::string_view absent;
    };
    const Case cases[] = {
        {"sqlux_QLMIRES_doc", "con\x88ues", "page nnn"},
        {"smsqe_licence_doc", "J\x83r\x98me Grimbert", "page nnn"},
        {"smsqe_cline_doc", "CURRENT_LINE", "page nnn"},
        {"quillview_ascii_doc", "{|}~\x7F\x80\x81", "page nnn"},
        {"quillview_tabs_doc", "h1\t- tab 1\t\ttab2\ttab3", "page nnn"},
        {"qstripper_typefaces.doc", "high bold", "page nnn"},
        // The file holds stale text after its text end; it is not read.
        {"qstripper_stuffed.doc", "PDATES TO DJTOOLKIT V1.10", "A few new commands"},
    };
    for (const Case& c : cases) {
        const std::string path = samples + "/quill/" + c.file;
        const Bytes data = readFile(path);
        ASSERT_TRUE(IsQuillDocument(data)) << c.file;
        const auto runs = DecodeQuillDocument(data);
        ASSERT_TRUE(runs) << c.file;
        std::string all;
        for (const QuillRun& r : *runs) {
            all += r.text;
            for (const char ch : r.text) EXPECT_TRUE(ch == '\t' || static_cast<std::uint8_t>(ch) >= 32) << c.file;
        }
        EXPECT_NE(all.find(c.present), std::string::npos) << c.file;
        EXPECT_EQ(all.find(c.absent), std::string::npos) << c.file;
    }
}

TEST(QuillExport, PlainText) {
    struct Case {
        std::vector<QuillRun> runs;
        std::string text;
    };
    const Case cases[] = {
        {{run("Dear "), run("QL", "b"), run(",", "|"), run("", "|"),
          run("\tfran\xE7"
              "ais")},
         "Dear QL,\n\n\tfran\xC3\xA7"
         "ais\n"},
        // An empty run after the last paragraph end adds no line.
        {{run("A", "|"), run("")}, "A\n"},
        {{run("")}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(QuillToText(c.runs), c.text) << show(c.runs);
}

TEST(QuillExport, HtmlPage) {
    const std::vector<QuillRun> runs = {run("a<b> & "),    run("bold", "b"), run("", "bi"), run("all", "bius"),
                                        run("\tend", "|"), run("", "|"),     run("caf\xE9")};
    const std::string html = QuillToHtml(runs, "letter <\"1\">");
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("<title>letter &lt;&quot;1&quot;&gt;</title>"), std::string::npos);
    EXPECT_NE(html.find("white-space: pre-wrap"), std::string::npos);
    const std::string body = html.substr(html.find("<div class=\"document\">\n"));
    EXPECT_EQ(body,
              "<div class=\"document\">\n"
              "<p>a&lt;b&gt; &amp; <b>bold</b><b><i><u><s>all</s></u></i></b>\tend</p>\n"
              "<p></p>\n"
              "<p>caf\xC3\xA9</p>\n"
              "</div>\n</body>\n</html>\n");
}

TEST(QuillExport, ControlCharactersBecomeReferences) {
    const std::pair<std::string, std::string> cases[] = {
        {"a<&>\"b", "a&lt;&amp;&gt;&quot;b"},
        {"tab\tline\nreturn\r", "tab\tline\nreturn\r"},
        {"\x01\x1B\x1F", "&#x01;&#x1B;&#x1F;"},
        {"del\x7F", "del&#x7F;"},
        {"c1 \xC2\x80\xC2\x81\xC2\x9D\xC2\x9F", "c1 &#x80;&#x81;&#x9D;&#x9F;"},
        {"\xC2\xA0\xC2\xA9 \xE2\x82\xAC", "\xC2\xA0\xC2\xA9 \xE2\x82\xAC"},  // no-break space, (c), euro
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(HtmlEscape(text), escaped) << text;
    // A document's text and its page's title go through it: Windows-1252's
    // undefined 0x81 and DEL, as a Quill document may hold them.
    const std::string page = QuillToHtml({run("x\x81y\x7F")}, "t\x7F");
    EXPECT_NE(page.find("<p>x&#x81;y&#x7F;</p>"), std::string::npos) << page;
    EXPECT_NE(page.find("<title>t&#x7F;</title>"), std::string::npos) << page;
}

TEST(QuillExport, ConversionsComeInBoundedPieces) {
    // A document of 2 MB of zero bytes (a paragraph each): its page and its
    // text come out as it is decoded, in pieces of about 64 KB, never whole.
    Bytes doc(20 + 2 + (2u << 20) + 20, 0);
    putBe16(doc.data(), 20);
    std::copy_n("vrm1qdf0", 8, doc.begin() + 2);
    putBe32(doc.data() + 10, static_cast<std::uint32_t>(doc.size() - 20));
    std::size_t total = 0;
    std::size_t largest = 0;
    std::size_t pieces = 0;
    const TextSink sink = [&](std::string_view piece) {
        total += piece.size();
        largest = std::max(largest, piece.size());
        ++pieces;
    };
    ViewData data(doc);
    QuillHtmlWriter page(sink, "zeros");
    ASSERT_TRUE(data.QuillRuns([&](const QuillRun& run) { page.Add(run); }));
    page.Finish();
    EXPECT_EQ(total, QuillToHtml(*DecodeQuillDocument(doc), "zeros").size());
    EXPECT_GT(pieces, 200u);
    EXPECT_LE(largest, 64u * 1024 + 1024);

    total = largest = pieces = 0;
    QuillTextWriter text(sink);
    ASSERT_TRUE(data.QuillRuns([&](const QuillRun& run) { text.Add(run); }));
    text.Finish();
    EXPECT_EQ(total, std::size_t{2} << 20);  // a line end for each paragraph
    EXPECT_LE(largest, 64u * 1024 + 1024);
}

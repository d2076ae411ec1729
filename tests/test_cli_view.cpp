// ondrel-cli view and quill, in-process, on the demo container and on small
// containers built for the case.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli.h"
#include "tests/support/cli_run.h"
#include "tests/support/demo_image.h"
#include "tests/support/json_reference.h"
#include "viewer/quill.h"

using namespace ondrel;
using namespace ondrel::test;
using namespace std::literals;

namespace {

// A container with a small Quill document, a text with a zero byte and a
// file one byte longer than the hex view shows.
Bytes smallImage() {
    ImageBuilder b;
    FileSpec doc;
    doc.name = "note_doc";
    // The literal is split after \x0F because B is a hexadecimal digit and would be read as part
    // of the escape. The sv suffix keeps the length, so the zero byte does not end the data. In
    // the document, 0x0F switches bold on and off and the zero ends a paragraph.
    doc.data = quillDocument(
        "A\x0F"
        "B\xE9\x0F\0<&>"sv);
    b.addFile(b.root(), doc);
    b.addFile(b.root(), "zero_txt", "ab\0cd"sv);
    FileSpec big;
    big.name = "big_bin";
    // The hex view shows 512 lines of 16 bytes, 8192 in all, so 8193 is the smallest size that
    // makes it report a cut.
    big.data.assign(8193, 'Q');
    b.addFile(b.root(), big);
    return b.build();
}

}  // namespace

TEST(CliView, DemoContainerGoldens) {
    TempImage image(demoImage());
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // When view chooses the format itself, it names the choice on standard error, which keeps
    // standard output to the content alone; with --as it says nothing. In the hex case the last
    // line holds 4 bytes: 9 characters of digits and 31 spaces fill the 40 columns of a full line,
    // and 12 spaces bring the 4 characters up to 16. In the document, byte 0x83 reads as U+0192 in
    // view and as U+00E9 in quill.
    const Case cases[] = {
        {{"view", image.path(), "docs/docs_letter_doc"},
         "Dear QL user,\n\nThis is a Quill document with italic, underlined and struck words.\n"
         "Tabs:\tone\ttwo\tthree\nAccents from the QL: J\u0192r\u02DCme, fran\u02C6ais.\nYours\nOndrel\n",
         "docs_letter_doc   [Quill text format]\n"},
        {{"view", "--lang", "fr", image.path(), "progs/progs_hello_exe"},
         "600C 0000 0000 4AFB 0005 6865 6C6C 6F00 \t`.....J...hello.\r\n"
         "7000 4E75" +
             std::string(31, ' ') + "\tp.Nu" + std::string(12, ' ') + "\r\n",
         "progs_hello_exe   [vue hexa]\n"},
        {{"view", image.path(), "progs/progs_hello_bas"},
         "100 PRINT \"Hello, QL world!\"\n110 STOP\n",
         "progs_hello_bas   [bare text format]\n"},
        {{"view", "--as", "quill", image.path(), "docs/docs_letter_doc"},
         "Dear QL user,\n\nThis is a Quill document with italic, underlined and struck words.\n"
         "Tabs:\tone\ttwo\tthree\nAccents from the QL: J\u0192r\u02DCme, fran\u02C6ais.\nYours\nOndrel\n",
         ""},
        // quill reads documents in the QL character set unless told otherwise.
        {{"quill", "--to", "txt", image.path(), "docs/docs_letter_doc"},
         "Dear QL user,\n\nThis is a Quill document with italic, underlined and struck words.\n"
         "Tabs:\tone\ttwo\tthree\nAccents from the QL: J\u00E9r\u00F4me, fran\u00E7ais.\nYours\nOndrel\n",
         ""},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[c.args.size() - 1];
        EXPECT_EQ(r.err, c.err);
    }
    // The page is checked in parts, so its surrounding markup may change freely. The title comes
    // from the entry's name.
    const CliResult html = runCli({"quill", "--to", "html", image.path(), "docs/docs_letter_doc"});
    ASSERT_EQ(html.status, 0) << html.err;
    EXPECT_NE(html.out.find("<title>docs_letter_doc</title>"), std::string::npos);
    EXPECT_NE(html.out.find("<p>This is a <b>Quill</b> document with <i>italic</i>, <u>underlined</u> and "
                            "<s>struck</s> words.</p>"),
              std::string::npos);
    EXPECT_NE(html.out.find("<p>Tabs:\tone\ttwo\tthree</p>"), std::string::npos);
}

TEST(CliView, QuillRunsAsJson) {
    TempImage image(smallImage());
    const CliResult r = runCli({"view", "--as", "quill", "--json", image.path(), "note_doc"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The 0x0F after the accented letter closes the bold run, and the zero byte then ends the
    // paragraph with an empty run of its own. The last run has endsParagraph false because no zero
    // follows it. The characters <&> stay as they are, since HTML escaping has no place in JSON.
    const auto expected = nlohmann::json::parse(R"([
        {"text": "A", "bold": false, "italic": false, "underline": false, "strikeout": false, "endsParagraph": false},
        {"text": "B\u00e9", "bold": true, "italic": false, "underline": false, "strikeout": false, "endsParagraph": false},
        {"text": "", "bold": false, "italic": false, "underline": false, "strikeout": false, "endsParagraph": true},
        {"text": "<&>", "bold": false, "italic": false, "underline": false, "strikeout": false, "endsParagraph": false}
    ])");
    // Both sides are parsed, so key order and spacing do not count here; another test compares the
    // exact text.
    EXPECT_EQ(nlohmann::json::parse(r.out), expected);
}

TEST(CliView, TextAndHexViews) {
    TempImage image(smallImage());
    // A zero byte cuts the text view and warns, without failing.
    const CliResult text = runCli({"view", "--as", "text", image.path(), "zero_txt"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "ab");
    EXPECT_EQ(text.err, "This file contains zeros and may have been truncated\n");
    // Left to choose, view takes the hex view for this file because of its zero byte, despite the
    // _txt ending. The name ends in an underscore because auto is a keyword.
    const CliResult auto_ = runCli({"view", image.path(), "zero_txt"});
    EXPECT_EQ(auto_.err, "zero_txt   [hex view]\n");

    const CliResult hex = runCli({"view", "--as", "hex", image.path(), "big_bin"});
    EXPECT_EQ(hex.status, 0);
    // A line is 40 characters of digits, a tab, 16 characters and CR LF, which makes 59. The 9
    // left over are the word "truncated", written without a line end, for 30,217 characters in
    // all.
    EXPECT_EQ(hex.out.size(), 512u * 59 + 9);
    EXPECT_EQ(hex.out.substr(hex.out.size() - 59 - 9),
              "5151 5151 5151 5151 5151 5151 5151 5151 \tQQQQQQQQQQQQQQQQ\r\ntruncated");

    const CliResult json = runCli({"view", "--as", "hex", "--json", image.path(), "big_bin"});
    const auto parsed = nlohmann::json::parse(json.out);
    // In JSON the lines come without CR LF, and the cut is a flag of its own instead of a last
    // line.
    EXPECT_EQ(parsed["lines"].size(), 512u);
    EXPECT_EQ(parsed["lines"][0], "5151 5151 5151 5151 5151 5151 5151 5151 \tQQQQQQQQQQQQQQQQ");
    EXPECT_EQ(parsed["truncated"], true);
    const auto textJson =
        nlohmann::json::parse(runCli({"view", "--as", "text", "--json", image.path(), "zero_txt"}).out);
    // The warning that the plain view sends to standard error becomes the zeroFound field here.
    EXPECT_EQ(textJson, nlohmann::json::parse(R"({"text": "ab", "zeroFound": true})"));
}

TEST(CliView, ErrorsAndUsage) {
    TempImage image(smallImage());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // the whole of standard error, or its start for usage errors
    };
    // Status 1 is for a request that was understood but failed, status 2 for a bad command line: a
    // value outside the accepted set, or quill without --to. In the French case the prefix is
    // translated while the reason after it stays in English.
    const Case cases[] = {
        {{"view", "--as", "quill", image.path(), "zero_txt"}, 1, "ondrel-cli: internal error: not a quill file\n"},
        {{"view", "--as", "quill", "--lang", "fr", image.path(), "zero_txt"},
         1,
         "ondrel-cli: erreur interne: not a quill file\n"},
        {{"quill", "--to", "html", image.path(), "big_bin"}, 1, "ondrel-cli: not a Quill document: big_bin\n"},
        {{"quill", "--to", "txt", "-o", "/nonexistent/dir/note.txt", image.path(), "note_doc"},
         1,
         "ondrel-cli: Unable to write this file: /nonexistent/dir/note.txt: the folder /nonexistent/dir does not "
         "exist\n"},
        {{"view", "--as", "pdf", image.path(), "note_doc"}, 2, "ondrel-cli: "},
        {{"view", "--lang", "de", image.path(), "note_doc"}, 2, "ondrel-cli: "},
        {{"quill", image.path(), "note_doc"}, 2, "ondrel-cli: "},
        {{"quill", "--to", "rtf", image.path(), "note_doc"}, 2, "ondrel-cli: "},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 1) {
            EXPECT_EQ(r.err, c.err);
        } else {
            // For usage errors just the program's prefix is fixed, so the wording that follows may
            // change without breaking this test.
            EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        }
    }
}

TEST(CliQuill, WritesTheChosenFile) {
    TempImage image(smallImage());
    const std::string target = image.file("note.txt");
    // The option says how the document's bytes are read, not how the result is written: 0xE9 is an
    // accented e in Windows-1252, and it comes out as UTF-8.
    const CliResult r =
        runCli({"quill", "--to", "txt", "--charset", "windows-1252", "-o", target, image.path(), "note_doc"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The zero byte becomes a line feed, and the last paragraph gets one too although no zero
    // closes it. Bold leaves no trace in plain text.
    EXPECT_EQ(readFile(target), bytesOf("AB\xC3\xA9\n<&>\n"));
    const std::string page = image.file("note.html");
    ASSERT_EQ(
        runCli({"quill", "--to", "html", "--charset", "windows-1252", "-o", page, image.path(), "note_doc"}).status, 0);
    const Bytes html = readFile(page);
    const std::string s(html.begin(), html.end());
    // The bold run sits inside its paragraph, the empty run that ends the paragraph adds no tags,
    // and the markup characters are escaped.
    EXPECT_NE(s.find("<p>A<b>B\xC3\xA9</b></p>\n<p>&lt;&amp;&gt;</p>"), std::string::npos) << s;
}

TEST(CliView, JsonIsTheLibrarysTextWithEveryControlEscaped) {
    // Quotes, a backslash, a tab, DEL and Windows-1252's undefined 0x81 (a
    // C1 control), in a document and in a text with a lone CR.
    ImageBuilder b;
    // The literal is split before the b for the same reason as in smallImage: it is a hexadecimal
    // digit and would join the \x0F before it.
    const Bytes doc = quillDocument(
        "q\"\\\t\x7F\x81\x0F"
        "b\0end"sv);
    b.addFile(b.root(), FileSpec{.name = "odd_doc", .data = doc});
    b.addFile(b.root(), "odd_txt", "q\"\\\t\x7F\x81\rz\r\n");
    TempImage image(b.build());

    // The expected JSON is built from the library's own decoding and not written out by hand, so
    // the command has to print exactly what the decoder returns, run by run.
    nlohmann::json runs = nlohmann::json::array();
    const auto decoded = DecodeQuillDocument(doc);
    // The result is dereferenced just below, so a document that fails to decode has to stop the
    // test here.
    ASSERT_TRUE(decoded);
    for (const QuillRun& run : *decoded) {
        // The order of the keys in this list does not matter, since nlohmann::json sorts the keys
        // of an object by default.
        runs.push_back({{"text", decodeWindows1252(run.text)},
                        {"bold", run.style.bold},
                        {"italic", run.style.italic},
                        {"underline", run.style.underline},
                        {"strikeout", run.style.strikeOut},
                        {"endsParagraph", run.endsParagraph}});
    }
    const CliResult quill = runCli({"view", "--json", image.path(), "odd_doc"});
    ASSERT_EQ(quill.status, 0) << quill.err;
    // By default dump writes DEL and the C1 controls as they are, so the expected text goes
    // through controlsEscaped before the comparison. The test is on exact text, with an indent of
    // two and a line feed at the end.
    EXPECT_EQ(quill.out, controlsEscaped(runs.dump(2)) + "\n");
    // A literal check beside the computed one, so that a mistake in controlsEscaped shared by both
    // sides would still show.
    EXPECT_NE(quill.out.find(R"("text": "q\"\\\t\u007f\u0081")"), std::string::npos) << quill.out;

    const CliResult text = runCli({"view", "--as", "text", "--json", image.path(), "odd_txt"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The lone CR has become a line feed while the CR LF pair is kept, so one text can hold both
    // line ends.
    const nlohmann::json view = {{"text", decodeWindows1252("q\"\\\t\x7F\x81\nz\r\n")}, {"zeroFound", false}};
    EXPECT_EQ(text.out, controlsEscaped(view.dump(2)) + "\n");
    // On a terminal the lone CR is a line feed too.
    EXPECT_EQ(runCli({"view", "--as", "text", image.path(), "odd_txt"}).out, "q\"\\\t\\x7F\\x81\nz\r\n");
}

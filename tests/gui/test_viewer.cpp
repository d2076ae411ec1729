// The viewer window driven through its menus: the first view of a file,
// the Quill view's character formats, the text and hex views, the Info
// menu, the See-as rule, the menus' language tags, word wrap, the font
// command and the save command through the options dialog's ExportFile.
#include <gtest/gtest.h>

#include <filesystem>
#include <list>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTextBlock>
#include <QTextEdit>

#include "browser/messages.h"
#include "container/bytes.h"
#include "container/entry_data.h"
#include "container/error.h"
#include "container/qxl_medium.h"
#include "extraction/export_file.h"
#include "extraction/extract.h"
#include "tests/gui/fake_prompts.h"
#include "tests/support/demo_image.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"
#include "viewer/quill_vw.h"

using namespace ondrel;
using namespace ondrel::test;
using namespace std::literals;

namespace {

// A file as the main window hands it over: its entry and ReadAll's bytes
// (the data and a closing zero).
struct ViewedFile {
    QdosHeader header;
    Bytes buffer;

    // Fills the header fields big-endian at fixed offsets: length at 0, type at 5, data space at
    // 6, name length at 14 and the name from 16. The length field counts 64 bytes more than the
    // data, so 5,000 data bytes are stored as 5,064. The name is copied with no length check, so
    // it must fit in what is left of the header.
    ViewedFile(std::string_view name, Bytes data, std::uint8_t type = 0, std::uint32_t dataSpace = 0) {
        putBe32(header.bytes().data(), static_cast<std::uint32_t>(data.size() + 64));
        header.bytes()[5] = type;
        putBe32(header.bytes().data() + 6, dataSpace);
        putBe16(header.bytes().data() + 14, static_cast<std::uint16_t>(name.size()));
        std::copy(name.begin(), name.end(), header.bytes().begin() + 16);
        // The size was read for the length field before this move. The zero pushed next is not
        // counted in that field.
        buffer = std::move(data);
        buffer.push_back(0);
    }
};

// One run of equally formatted text, with the number of the paragraph it stands in. The style
// letters come in the fixed order b, i, u, s, so that comparing strings compares styles: bold
// italic is "bi", not "ib".
struct Fragment {
    int block;
    std::string text;
    std::string style;  // letters b, i, u, s
    friend bool operator==(const Fragment&, const Fragment&) = default;
};

// GoogleTest finds this operator through the type's namespace and prints a readable list when two
// fragment vectors differ.
std::ostream& operator<<(std::ostream& os, const Fragment& f) {
    return os << "{" << f.block << ", \"" << f.text << "\", \"" << f.style << "\"}";
}

// Shows files in a real viewer window while fake prompts stand in for the dialogs. The prompts
// record message boxes, modal runs and save proposals, and hold the answers a test has prepared.
class Viewer : public ::testing::Test {
protected:
    Viewer() : scope_(prompts_) {}

    // Goes through ViewFile, which also gives the viewer the options dialog; calling ShowFile
    // directly does not. A temporary file is good enough when the test then only reads captions,
    // but one that triggers a view command afterwards must keep the file alive.
    void view(const ViewedFile& file) { ViewFile(viewer_, options_, file.header, file.buffer); }

    // Uses EXPECT because ASSERT needs a function returning void. A missing action is thus
    // reported by name, and the null goes back to the caller.
    QAction* item(const char* name) {
        QAction* a = viewer_.findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // Emits the menu's signal instead of popping it up, so the handlers that set captions and
    // visibility run without a menu on the screen.
    void openMenu(const char* name) {
        QMenu* menu = viewer_.findChild<QMenu*>(name);
        ASSERT_NE(menu, nullptr) << name;
        menu->aboutToShow();  // the menu opens
    }
    // A dynamic property that was never set reads as 0 here, the same value the tests expect for a
    // menu in French.
    int menuTag(const char* name) { return viewer_.findChild<QMenu*>(name)->property("Tag").toInt(); }
    QTextEdit* text() { return viewer_.findChild<QTextEdit*>("RichEdit1"); }
    std::string plain() { return text()->toPlainText().toStdString(); }

    // Walks the document paragraph by paragraph and turns each format run into a Fragment. An
    // empty paragraph adds no fragment but still advances the number, so later fragments keep
    // their true position.
    std::vector<Fragment> fragments() {
        std::vector<Fragment> out;
        int n = 0;
        for (QTextBlock b = text()->document()->begin(); b.isValid(); b = b.next(), ++n) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                std::string style;
                if (f.fontWeight() >= QFont::Bold) style += 'b';
                if (f.fontItalic()) style += 'i';
                if (f.fontUnderline()) style += 'u';
                if (f.fontStrikeOut()) style += 's';
                out.push_back({n, it.fragment().text().toStdString(), style});
            }
        }
        return out;
    }

    // The order of these members matters. scope_ is built from prompts_, and viewer_ points to
    // options_ once a file is viewed; since members are destroyed in reverse, each user goes
    // before what it uses.
    FakePrompts prompts_;
    PromptsScope scope_;
    TformExtract options_;
    TFormQuillView viewer_;
    LanguageScope english_{kEnglish};
};

TEST_F(Viewer, FirstViewIsQuillThenTextThenHex) {
    struct Case {
        Bytes data;
        std::string caption;
        std::string shown;  // the start of the view
    };
    // The sv suffix keeps the text after an embedded zero, which a plain C string would lose. The
    // three results: a Quill zero becomes a line break, byte E9 becomes U+00E9 with CR LF as one
    // break, and data that holds a zero without being Quill opens in hex.
    const Case cases[] = {
        {quillDocument("Dear QL user,\0Yours"sv), "letter   [Quill text format]", "Dear QL user,\nYours"},
        {bytesOf("caf\xE9\nline two\r\n"), "letter   [bare text format]", "caf\u00E9\nline two\n"},
        {bytesOf("ab\0cd"sv), "letter   [hex view]", "6162 0063 64"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the check below proves exactly one modal run per view.
        prompts_.modalRuns.clear();
        view(ViewedFile("letter", c.data));
        EXPECT_EQ(viewer_.windowTitle().toStdString(), c.caption);
        // Compares only the beginning, because a hex line goes on with padding and its character
        // field.
        EXPECT_EQ(plain().substr(0, c.shown.size()), c.shown) << c.caption;
        EXPECT_EQ(prompts_.modalRuns, std::vector<QString>{"FormQuillView"});
        EXPECT_EQ(viewer_.ExtractOptions(), &options_);
    }
}

TEST_F(Viewer, QuillViewCarriesTheRunStyles) {
    // The control bytes switch a style on and off: 0F bold, 12 italic, 10 underline, 11
    // strike-out. The literal is split after some of them because a hex escape takes in every hex
    // digit that follows: "\x0F" joined to "bold" would read the b as part of the number.
    const ViewedFile doc("doc", quillDocument("Plain \x0F"
                                              "bold\x0F \x12"
                                              "it\x12 \x10u\x10 \x11s\x11\0"
                                              "\x0F\x12"
                                              "bi\0"
                                              "\x0F"
                                              "end"sv));
    view(doc);
    // The second paragraph leaves bold and italic switched on. The third sends 0F once and is
    // expected to be bold only, so styles start afresh with each paragraph; had they carried over,
    // 0F would have switched bold off and left italic.
    const std::vector<Fragment> expected = {
        {0, "Plain ", ""}, {0, "bold", "b"}, {0, " ", ""},  {0, "it", "i"},  {0, " ", ""},
        {0, "u", "u"},     {0, " ", ""},     {0, "s", "s"}, {1, "bi", "bi"}, {2, "end", "b"},
    };
    EXPECT_EQ(fragments(), expected);
    EXPECT_EQ(text()->textCursor().position(), 0);
    // A later view does not inherit the last run's style.
    item("mnuViewAsHex")->trigger();
    for (const Fragment& f : fragments()) EXPECT_EQ(f.style, "") << f;
}

TEST_F(Viewer, HexViewOfTheFirst8192Bytes) {
    // Byte values run from 1 to 251 and repeat, so no zero occurs. Index 16 holds 17, which is the
    // hex 11 expected on the second line below.
    const auto hexLines = [](std::size_t size) {
        Bytes data(size);
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i % 251 + 1);
        return data;
    };
    // The hex field is 40 columns wide, eight groups of four digits and a space, so one byte
    // leaves 38 blanks. After the tab comes the 16-column character field, where the unprintable
    // byte shows as a dot.
    const std::string secondOf17 = "11" + std::string(38, ' ') + "\t." + std::string(15, ' ');
    struct Case {
        std::size_t size;
        std::size_t lines;  // full or short hex lines
        std::string last;   // the text after them
    };
    // A list, unlike a vector, does not move its elements when it grows, so those pointers stay
    // good.
    std::list<ViewedFile> files;  // the viewer keeps pointers into the file it shows
    // At 16 bytes a line, 17 bytes need 2 lines and 8,192 need 512. One byte more adds no hex
    // line, only the word that says the view was cut.
    for (const Case& c : {Case{0, 0, ""}, Case{17, 2, ""}, Case{8192, 512, ""}, Case{8193, 512, "truncated"}}) {
        files.emplace_back("bin", hexLines(c.size));
        view(files.back());
        item("mnuViewAsHex")->trigger();
        const QStringList lines = text()->toPlainText().split('\n');
        // Each hex line ends in a line break, so splitting gives one piece more than there are
        // lines: 1 for an empty file, 513 for 8,192 bytes.
        ASSERT_EQ(static_cast<std::size_t>(lines.size()), c.lines + 1) << c.size;
        EXPECT_EQ(lines.back().toStdString(), c.last) << c.size;
        if (c.size == 17) {
            EXPECT_EQ(lines[1].toStdString(), secondOf17);
        }
        EXPECT_EQ(viewer_.windowTitle().toStdString(), "bin   [hex view]");
        EXPECT_EQ(text()->textCursor().position(), 0);
    }
    // The hex field and the character field of one full line.
    const ViewedFile hello("hello", bytesOf("Hello, QL world!\x01"));
    // The text is exactly 16 characters, so the closing 01 byte falls on the second line and the
    // first can be compared whole.
    view(hello);
    item("mnuViewAsHex")->trigger();
    EXPECT_EQ(text()->toPlainText().split('\n')[0].toStdString(),
              "4865 6C6C 6F2C 2051 4C20 776F 726C 6421 \tHello, QL world!");
}

TEST_F(Viewer, TextCommandStopsAtTheFirstZeroAndWarns) {
    const ViewedFile notes("notes", bytesOf("abc\0def"sv));
    view(notes);
    // The zero makes hex the first view, so the text view and its warning below come from the
    // command alone.
    ASSERT_EQ(viewer_.windowTitle().toStdString(), "notes   [hex view]");
    item("mnuViewAsText")->trigger();
    EXPECT_EQ(plain(), "abc");
    EXPECT_EQ(viewer_.windowTitle().toStdString(), "notes   [bare text format]");
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(prompts_.boxes[0].text.toStdString(), "This file contains zeros and may have been truncated");
    EXPECT_FALSE(text()->isHidden());
}

TEST_F(Viewer, InfoMenuByType) {
    struct Case {
        std::uint8_t type;
        std::string typeLine;
        std::string dataLine;  // empty: hidden
    };
    // Each file carries a data space of 1,024, yet types 0 and 255 hide the line: it is the type
    // that decides, not the value.
    const Case cases[] = {
        {0, "Type:\t#0 (data)", ""},
        {1, "Type:\t#1 (executable)", "Lgth data zone:\t1024"},
        {2, "Type:\t#2 (relogeable)", "Lgth data zone(?):\t1024"},
        {3, "Type:\t#3 (unknown)", "Lgth data zone(?):\t1024"},
        {255, "Type:\t#255 (directory)", ""},
    };
    for (const Case& c : cases) {
        view(ViewedFile("f", Bytes(5000, 'x'), c.type, 1024));
        EXPECT_EQ(item("mnuInfoType")->text().toStdString(), c.typeLine);
        EXPECT_FALSE(item("mnuInfoSubType")->isVisible()) << int(c.type);
        EXPECT_EQ(item("mnuInfoLength")->text().toStdString(), "Length:\t5000");
        EXPECT_EQ(item("mnuInfoDataSize")->isVisible(), !c.dataLine.empty()) << int(c.type);
        if (!c.dataLine.empty()) {
            EXPECT_EQ(item("mnuInfoDataSize")->text().toStdString(), c.dataLine);
        }
    }
    // The subtype line depends on the content: this file has type 0, like the first case above,
    // where the line stays hidden.
    view(ViewedFile("q", quillDocument("x"sv)));
    EXPECT_TRUE(item("mnuInfoSubType")->isVisible());
    EXPECT_EQ(item("mnuInfoSubType")->text(), "\tQuill");
}

TEST_F(Viewer, SeeAsOffersQuillOnlyForQuillData) {
    const ViewedFile plainFile("plain", bytesOf("just text"));
    view(plainFile);
    openMenu("mnuSeeAs");
    EXPECT_FALSE(item("mnuViewAsQuill")->isVisible());
    EXPECT_TRUE(item("mnuViewAsText")->isVisible());
    EXPECT_TRUE(item("mnuViewAsHex")->isVisible());

    // Recognised as Quill, but its text end passes the end of the data.
    Bytes broken = quillDocument("cut short"sv);
    // Overwrites the text end at offset 10 with the size of the whole document. The signature is
    // untouched, so the data still counts as Quill for the menus although the Quill view cannot be
    // built.
    putBe32(broken.data() + 10, static_cast<std::uint32_t>(broken.size()));
    const ViewedFile brokenFile("broken", broken);
    view(brokenFile);
    EXPECT_EQ(viewer_.windowTitle().toStdString(), "broken   [hex view]");
    EXPECT_TRUE(item("mnuInfoSubType")->isVisible());
    openMenu("mnuSeeAs");
    EXPECT_TRUE(item("mnuViewAsQuill")->isVisible());
    // Kept to show that the failed command leaves the text, like the caption, as it was.
    const std::string before = plain();
    prompts_.boxes.clear();
    item("mnuViewAsQuill")->trigger();
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(prompts_.boxes[0].text.toStdString(), "internal error: not a quill file.");
    EXPECT_EQ(prompts_.boxes[0].caption.toStdString(), "Ondrel Explorer");
    EXPECT_EQ(prompts_.boxes[0].icon, MessageIcon::Stop);
    EXPECT_EQ(plain(), before);
    EXPECT_EQ(viewer_.windowTitle().toStdString(), "broken   [hex view]");
    EXPECT_FALSE(text()->isHidden());
}

TEST_F(Viewer, MenusKeepTheirDesignCaptionsUntilOpenedInEnglish) {
    const ViewedFile file("f", bytesOf("text"));
    const auto wordWrap = [&] { return item("mnuWordWrap")->text().toStdString(); };
    view(file);
    EXPECT_EQ(viewer_.findChild<QMenu*>("menuFile")->title(), "&File");

    {
        // The tag starts at 0, which is also the value for French, so opening the menu here leaves
        // the design caption "&Word wrap" in place. The File menu's own title does change, as soon
        // as a file is viewed.
        LanguageScope french(kFrench);
        view(file);
        EXPECT_EQ(viewer_.findChild<QMenu*>("menuFile")->title(), "&Fichier");
        openMenu("menuOptions");
        EXPECT_EQ(wordWrap(), "&Word wrap");
        EXPECT_EQ(item("mnuViewAsText")->text(), "texte");
        EXPECT_EQ(menuTag("menuOptions"), 0);
    }

    // Back in English, opening the menu changes its captions and sets the tag to 1. Each menu does
    // this for itself when it opens.
    view(file);
    openMenu("menuOptions");
    EXPECT_EQ(wordWrap(), "&Word Wrap");
    EXPECT_EQ(menuTag("menuOptions"), 1);
    EXPECT_EQ(item("mnuSave")->text(), QString::fromUtf8("E&xtraire"));  // the File menu was not opened
    openMenu("menuFile");
    EXPECT_EQ(item("mnuSave")->text(), "&Extract");
    EXPECT_TRUE(item("mnuSave")->isEnabled());

    // The tag is now 1, so opening the menu in French does write the captions. The result is the
    // translated text, not the design caption seen in the first French round.
    LanguageScope french(kFrench);
    view(file);
    openMenu("menuOptions");
    EXPECT_EQ(wordWrap(), "Passage \u00E0 la &ligne");
    EXPECT_EQ(menuTag("menuOptions"), 0);
}

TEST_F(Viewer, WordWrapToggles) {
    QAction* wrap = item("mnuWordWrap");
    EXPECT_TRUE(wrap->isChecked());
    EXPECT_EQ(text()->lineWrapMode(), QTextEdit::WidgetWidth);
    wrap->trigger();
    EXPECT_FALSE(wrap->isChecked());
    EXPECT_EQ(text()->lineWrapMode(), QTextEdit::NoWrap);
    wrap->trigger();
    EXPECT_TRUE(wrap->isChecked());
    EXPECT_EQ(text()->lineWrapMode(), QTextEdit::WidgetWidth);
}

TEST_F(Viewer, ChosenFontStaysAndABoldOneIsNoticedOnce) {
    const ViewedFile f("f", bytesOf("text")), g("g", bytesOf("more"));
    view(f);
    QFont bold("Serif", 14);
    bold.setBold(true);
    prompts_.fontAnswer = bold;
    item("mnuFont")->trigger();
    EXPECT_TRUE(text()->font().bold());
    // Showing the text again is what detects the bold default: one message appears and bold is
    // taken off, while the chosen size stays.
    item("mnuViewAsHex")->trigger();
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(prompts_.boxes[0].text, "Message for Zomek: \r\nyou got abnormal default style here !");
    EXPECT_FALSE(text()->font().bold());
    EXPECT_EQ(text()->font().pointSize(), 14);
    // The default font is no longer bold, so a second file adds no message and the count stays at
    // 1.
    view(g);
    EXPECT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(text()->font().pointSize(), 14);
    // A cancelled font dialog changes nothing.
    prompts_.fontAnswer.reset();
    item("mnuFont")->trigger();
    EXPECT_EQ(text()->font().pointSize(), 14);
}

TEST_F(Viewer, SaveWritesWhatTheMainWindowsExtractWrites) {
    const std::string viaViewer = makeTempDir("viewer-save");
    const std::string viaEngine = makeTempDir("engine-save");
    // An executable: its Q-emuLator file carries a header.
    const ViewedFile doc("hello_exe", Bytes{0x60, 0x0C, 0x4A, 0xFB, 0x70, 0x00, 0x4E, 0x75}, 1, 4096);
    // With this setting an export leaves three files to compare: the plain data, a copy with the
    // QEM extension and qlay.dir.
    options_.Options().SetValue(kTagQLayAndQEmul);
    options_.Options().SetQEmulExtension("QEM");
    view(doc);

    // Only one answer is queued. The second save further down finds none left, which counts as
    // cancelling the dialog.
    prompts_.saveAnswers.push_back(QString::fromStdString(viaViewer + "/hello_exe"));
    item("mnuSave")->trigger();
    EXPECT_EQ(prompts_.saveProposals, std::vector<QString>{"hello_exe"});
    // Exports the same file straight through the engine with the same options, as the reference
    // for the viewer's result.
    ExportFile(options_.Options(), viaEngine + "/hello_exe", doc.header, doc.buffer.data());

    // The buffer's closing zero must not reach the exported file, so the comparison leaves it out.
    EXPECT_EQ(readFile(viaViewer + "/hello_exe"), Bytes(doc.buffer.begin(), doc.buffer.end() - 1));
    for (const char* name : {"hello_exe", "hello_exe.QEM", "qlay.dir"})
        EXPECT_EQ(readFile(viaViewer + "/" + name), readFile(viaEngine + "/" + name)) << name;

    // Cancelling the save dialog writes nothing.
    std::filesystem::remove_all(viaViewer);
    std::filesystem::create_directory(viaViewer);
    item("mnuSave")->trigger();
    // The second proposal proves that the dialog was asked again, so the folder is empty because
    // of the cancel and not because the command did nothing.
    EXPECT_EQ(prompts_.saveProposals.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_empty(viaViewer));
    std::filesystem::remove_all(viaViewer);
    std::filesystem::remove_all(viaEngine);
}

TEST_F(Viewer, SaveAndOptionsNeedTheOptionsDialog) {
    const ViewedFile file("f", bytesOf("text"));
    // Shows the file without an options dialog, so both commands can only report an internal
    // error, and no save name is proposed.
    viewer_.ShowFile(file.header, file.buffer);
    for (const char* command : {"mnuSave", "mnuExtractOptions"}) {
        prompts_.boxes.clear();
        item(command)->trigger();
        ASSERT_EQ(prompts_.boxes.size(), 1u) << command;
        EXPECT_EQ(prompts_.boxes[0].text.toStdString(), "internal error.") << command;
    }
    EXPECT_TRUE(prompts_.saveProposals.empty());
    view(file);
    item("mnuExtractOptions")->trigger();
    // Takes the last run because view() has already recorded one for the viewer itself.
    EXPECT_EQ(prompts_.modalRuns.back(), options_.objectName());
}

TEST_F(Viewer, DataShorterThanTheEntryIsRefused) {
    ViewedFile file("f", bytesOf("text"));
    // The header still promises 4 data bytes while the buffer now holds 2. The viewer must throw
    // and must not count the file as shown.
    file.buffer.resize(2);
    EXPECT_THROW(viewer_.ShowFile(file.header, file.buffer), QlwaError);
    EXPECT_FALSE(viewer_.HasFile());
}

}  // namespace

TEST_F(Viewer, SeeAsLeavesTheKeyboardFocusInTheText) {
    const ViewedFile file("f", bytesOf("text"));
    view(file);
    // A widget has the keyboard focus only in a visible, active window, so the window is shown and
    // activated before the commands run.
    viewer_.show();
    QApplication::setActiveWindow(&viewer_);
    for (const char* command : {"mnuViewAsHex", "mnuViewAsText"}) {
        SCOPED_TRACE(command);
        item(command)->trigger();
        EXPECT_TRUE(text()->hasFocus());
    }
    viewer_.hide();
}

TEST_F(Viewer, BigViewsShowTheirBeginningAndSayWhereTheyStop) {
    // In a container: 5 MB of text in lines of 64 bytes (81,920 lines), a
    // text of 150,000 short lines, a Quill document of 300,000 zero bytes
    // (a paragraph each) and a small text, each viewed from its chain.
    const std::string notice = ViewCutNotice(kEnglish);
    Bytes longText(5u << 20);
    for (std::size_t i = 0; i < longText.size(); ++i)
        longText[i] = i % 64 == 63 ? '\n' : static_cast<std::uint8_t>('a' + i % 26);
    std::string manyLines;
    for (int i = 0; i < 150000; ++i) manyLines += "l\n";
    // The header, the page header's and footer's ends, the zero bytes, and
    // 20 bytes past the text end.
    Bytes doc(20 + 2 + 300000 + 20, 0);
    // The document starts with its header length, 20, then the eight-byte signature, then the text
    // end at offset 10. The whole is 300,042 bytes, so the text end is 300,022.
    putBe16(doc.data(), 20);
    std::copy_n("vrm1qdf0", 8, doc.begin() + 2);
    putBe32(doc.data() + 10, static_cast<std::uint32_t>(doc.size() - 20));
    ImageBuilder b(Geometry{.sectorsPerCluster = 64});
    b.addFile(b.root(), FileSpec{.name = "long_txt", .data = longText});
    b.addFile(b.root(), "lines_txt", manyLines);
    b.addFile(b.root(), FileSpec{.name = "zeros_doc", .data = doc});
    b.addFile(b.root(), "short_txt", "a\rb\r\nc");
    QxlMedium c(std::make_unique<MemorySource>(b.build()));
    // Slots follow the order in which the files were added, 0 to 3. The header and data live only
    // during this call, so the text is fetched before returning, and a command that reads the file
    // again has to run inside the modal hook.
    const auto viewEntry = [&](std::int32_t slot) {
        const QdosHeader header = c.root().Entry(slot);
        EntryData data(std::make_unique<QxlEntryReader>(c.map(), header));
        ViewFile(viewer_, options_, header, data);
        return text()->toPlainText().toStdString();
    };

    // The first 4 MB, then the notice on a line of its own.
    std::string shown = viewEntry(0);
    // The size limit acts first here: 4 MB in lines of 64 bytes is 65,536 lines, fewer than the
    // 100,000 allowed.
    ASSERT_EQ(shown.size(), (4u << 20) + 2 + notice.size());
    EXPECT_TRUE(std::equal(shown.begin(), shown.begin() + (4 << 20), longText.begin()));
    EXPECT_EQ(shown.substr(4u << 20), "\n\n" + notice);
    EXPECT_EQ(viewer_.windowTitle().toStdString(), "long_txt   [bare text format]");
    // The hex view keeps its 8,192 bytes.
    int hexBlocks = 0;
    // Runs while the viewer is modal, when viewEntry's data still exists. Triggering the hex view
    // after the call would read data that is gone.
    prompts_.onModal = [&](QWidget&) {
        item("mnuViewAsHex")->trigger();
        hexBlocks = text()->document()->blockCount();
    };
    viewEntry(0);
    // Removed at once, or the views below would be switched to hex as well.
    prompts_.onModal = nullptr;
    // 8,192 bytes make 512 lines, and the text after the last line break is one block more.
    EXPECT_EQ(hexBlocks, 513);

    // 100,000 lines, then the notice.
    shown = viewEntry(1);
    // Each line is two bytes, so 100,000 lines are 200,000 bytes. The whole file has only 300,000
    // bytes, far below 4 MB, so the line limit is what cuts it.
    EXPECT_EQ(shown.size(), 200000 + 2 + notice.size());
    EXPECT_EQ(shown.substr(200000), "\n\n" + notice);

    // 100,000 paragraphs of the document, then the notice as a paragraph.
    viewEntry(2);
    EXPECT_EQ(viewer_.windowTitle().toStdString(), "zeros_doc   [Quill text format]");
    EXPECT_EQ(text()->document()->blockCount(), 100000 + 2);
    EXPECT_EQ(text()->document()->lastBlock().text().toStdString(), notice);

    // A small text is shown whole, a lone CR as a line break.
    EXPECT_EQ(viewEntry(3), "a\nb\nc");
}

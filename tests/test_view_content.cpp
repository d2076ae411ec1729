// The viewer's content: hex lines and the hex view's cut, the text view's
// cut at the first zero byte, the caption, the Info menu's lines, the first
// view, and the menus' captions with the language and tag rules.
#include <gtest/gtest.h>

#include <set>

#include "browser/messages.h"
#include "container/bytes.h"
#include "container/error.h"
#include "tests/support/demo_image.h"
#include "viewer/view_content.h"
#include "viewer/view_data.h"

using namespace ondrel;
using namespace ondrel::test;
using namespace std::literals;

namespace {

// Compares what the viewer would show with literal expected texts: hex lines, plain text,
// captions, menu lines and the choice of the first view. Small helpers build a QDOS header or
// patterned bytes in memory, so no container is opened. The text rules are checked on TextView
// first, then on ViewData, whose streamed and limited output must follow the same rules. The last
// tests step a ViewerLanguage through language changes and menu openings; there the order of calls
// matters, since each result depends on the state the earlier calls left.
QdosHeader header(std::uint8_t type, std::uint32_t dataLength, std::uint32_t dataSpace) {
    QdosHeader h;
    // The stored length counts the 64 header bytes: a dataLength of 5000 is stored as 5064, and
    // the Info menu has to show 5000 again.
    putBe32(h.bytes().data(), dataLength + 64);
    h.bytes()[5] = type;
    putBe32(h.bytes().data() + 6, dataSpace);
    return h;
}

Bytes counting(std::size_t n) {
    Bytes data(n);
    // As 7 is odd, the values run through all 256 bytes before repeating. Sixteen successive hex
    // lines therefore differ, and a line taken from a neighbouring offset is noticed.
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return data;
}

std::string captionOf(const std::vector<ItemCaption>& items, std::string_view name) {
    for (const ItemCaption& item : items) {
        if (item.objectName == name) return std::string(item.caption);
    }
    // A missing item gives a text that matches no expected caption, so the comparison fails and
    // prints the name.
    return "<missing " + std::string(name) + ">";
}

}  // namespace

// The hex column is padded to 40 characters and the text column to 16, so short lines still align:
// one byte gives 2 digits and 38 spaces, then a tab, the character and 15 spaces. Bytes 20 to 7E
// stand for themselves; the others tried here, 7F and 80 among them, become dots.
TEST(HexView, Lines) {
    struct Case {
        Bytes bytes;
        std::string line;
    };
    const Case cases[] = {
        {bytesOf("Hello, QL world!"), "4865 6C6C 6F2C 2051 4C20 776F 726C 6421 \tHello, QL world!\r\n"},
        {{0x21}, "21" + std::string(38, ' ') + "\t!" + std::string(15, ' ') + "\r\n"},
        {{0x00, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF, 0xAB, 0x41},
         "001F 207E 7F80 FFAB 41" + std::string(18, ' ') + "\t.. ~....A       \r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(HexLine(c.bytes), c.line);
}

TEST(HexView, CutAtTheLimit) {
    struct Case {
        std::size_t size;
        std::uint8_t language;
        std::size_t lines;
        std::string tail;
    };
    // 512 lines of 16 bytes make 8192 bytes. Data of just that size are whole and have no tail;
    // one byte more adds the tail but no line. 17 bytes take two lines, the second with a single
    // byte.
    const Case cases[] = {
        {0, kEnglish, 0, ""},
        {17, kEnglish, 2, ""},
        {8192, kEnglish, 512, ""},
        {8193, kEnglish, 512, "truncated"},
        {20000, kFrench, 512, "incomplet"},
    };
    for (const Case& c : cases) {
        const Bytes data = counting(c.size);
        const HexViewContent view = HexView(data, c.language);
        // This must stop the test on a mismatch: with too many lines, the subtraction c.size - i *
        // 16 below would wrap around.
        ASSERT_EQ(view.lines.size(), c.lines) << c.size;
        EXPECT_EQ(view.tail, c.tail) << c.size;
        for (std::size_t i = 0; i < view.lines.size(); ++i) {
            const std::size_t n = std::min<std::size_t>(16, c.size - i * 16);
            EXPECT_EQ(view.lines[i], HexLine(std::span(data).subspan(i * 16, n))) << c.size << " line " << i;
        }
        std::string all;
        for (const std::string& line : view.lines) all += line;
        EXPECT_EQ(view.text(), all + c.tail);
    }
}

TEST(TextView, CutAtTheFirstZero) {
    struct Case {
        std::string_view data;
        std::string_view text;
        bool zero;
    };
    // The sv suffix keeps the zero bytes in the data; a plain literal would end at the first one.
    const Case cases[] = {
        {"100 PRINT\n110 STOP\n", "100 PRINT\n110 STOP\n", false},
        {"a\r\n\x01\x1B\xE9", "a\r\n\x01\x1B\xE9", false},  // bytes go through unchanged (but a lone CR)
        {"abc\0def\0"sv, "abc", true},
        {"\0"sv, "", true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        const TextViewContent view = TextView(bytesOf(c.data));
        EXPECT_EQ(view.text, c.text);
        EXPECT_EQ(view.zeroFound, c.zero);
    }
}

// A CR stays when an LF follows and otherwise becomes an LF. In "\r\r\n\r" the first CR is
// followed by another CR and turns into LF, the pair stays, and the last CR turns into LF, giving
// "\n\r\n\n". A CR just before the zero that ends the text counts as lone too.
TEST(TextView, ALoneCarriageReturnIsALineBreak) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"secret\rpublic", "secret\npublic"},
        {"dos\r\nline", "dos\r\nline"},
        {"end\r", "end\n"},
        {"\r\r\n\r", "\n\r\n\n"},
        {"cut\r\0hidden"sv, "cut\n"},
    };
    for (const auto& [data, shown] : cases) EXPECT_EQ(TextView(bytesOf(data)).text, shown) << data;

    // Streamed, the same text, with a CR at the end of a piece and the LF
    // that follows it at the start of the next (the first piece holds
    // 8192 bytes).
    Bytes data(20000, 'x');
    data[8191] = '\r';
    data[8192] = '\n';
    data[15000] = '\r';
    ViewData view(data);
    std::string streamed;
    EXPECT_FALSE(view.StreamText([&](std::string_view piece) { streamed += piece; }));
    EXPECT_EQ(streamed, TextView(data).text);
    // A lone CR is replaced byte for byte, so offsets in the streamed text equal those in the
    // data.
    EXPECT_EQ(streamed.substr(8191, 2), "\r\n");
    EXPECT_EQ(streamed[15000], '\n');
}

TEST(TextView, ALimitCutsAfterItsBytesOrItsLines) {
    struct Case {
        std::string_view data;
        // Bytes first, then lines. With {100, 3}, "a\n", "b\r\n" and "c\r" use up the three lines
        // and "d" is left over, so cut is true. Text that ends exactly at a limit is not cut, nor
        // is text that a zero byte ends before the limit is reached.
        ViewLimit limit;
        std::string_view text;
        bool cut;
        bool zero;
    };
    const Case cases[] = {
        {"abcdef", {4, 100}, "abcd", true, false},
        {"abcd", {4, 100}, "abcd", false, false},
        {"a\nb\r\nc\rd\ne", {100, 3}, "a\nb\r\nc\n", true, false},  // CR LF is one line end
        {"a\nb\n", {100, 2}, "a\nb\n", false, false},
        {"ab\0cdef"sv, {4, 100}, "ab", false, true},
        {"abcdef\0"sv, {4, 100}, "abcd", true, true},  // a zero past the cut still counts
    };
    for (const Case& c : cases) {
        const Bytes data = bytesOf(c.data);
        ViewData view(data);
        const TextViewContent shown = view.Text(c.limit);
        EXPECT_EQ(shown.text, c.text) << c.data;
        EXPECT_EQ(shown.cut, c.cut) << c.data;
        EXPECT_EQ(shown.zeroFound, c.zero) << c.data;
        EXPECT_EQ(view.HoldsZero(), c.zero) << c.data;
    }
}

TEST(ViewCaption, NameAndViewMessage) {
    EXPECT_EQ(ViewCaption("letter_doc", ViewKind::Hex, kEnglish), "letter_doc   [hex view]");
    EXPECT_EQ(ViewCaption("letter_doc", ViewKind::Text, kEnglish), "letter_doc   [bare text format]");
    EXPECT_EQ(ViewCaption("letter_doc", ViewKind::Quill, kEnglish), "letter_doc   [Quill text format]");
    // The name is converted, not copied: byte E9 comes out as the UTF-8 pair C3 A9.
    EXPECT_EQ(ViewCaption("caf\xE9", ViewKind::Hex, kFrench), "caf\xC3\xA9   [vue hexa]");
    EXPECT_EQ(ViewCaption("a", ViewKind::Text, kFrench), "a   [simple texte]");
    EXPECT_EQ(ViewCaption("a", ViewKind::Quill, kFrench), "a   [texte Quill]");
}

// The data space line is hidden for types 0 and 255, plain for type 1 and marked (?) for types 2
// and 3. Its value is shown as a signed number, so 0x80000001 reads -2147483647. The Quill line
// depends on the flag alone, whatever the type.
TEST(InfoMenu, LinesAndVisibility) {
    struct Case {
        std::uint8_t type;
        std::uint32_t dataSpace;
        bool quill;
        std::uint8_t language;
        std::string typeLine;
        std::string dataLine;  // empty: hidden
    };
    // Some literals are split after \xA9 because a following c or e would be read as a further hex
    // digit of the escape.
    const Case cases[] = {
        {1, 1024, false, kEnglish, "Type:\t#1 (executable)", "Lgth data zone:\t1024"},
        {2, 6, false, kEnglish, "Type:\t#2 (relogeable)", "Lgth data zone(?):\t6"},
        {0, 99, true, kEnglish, "Type:\t#0 (data)", ""},
        {255, 0, false, kEnglish, "Type:\t#255 (directory)", ""},
        {3, 0x80000001u, false, kEnglish, "Type:\t#3 (unknown)", "Lgth data zone(?):\t-2147483647"},
        {1, 1024, true, kFrench,
         "Type:\t#1 (ex\xC3\xA9"
         "cutable)",
         "Lg zone donn\xC3\xA9"
         "es:\t1024"},
        {0, 0, false, kFrench,
         "Type:\t#0 (donn\xC3\xA9"
         "es)",
         ""},
    };
    for (const Case& c : cases) {
        const InfoMenu menu = InfoMenuLines(header(c.type, 5000, c.dataSpace), c.quill, c.language);
        EXPECT_EQ(menu.type.caption, c.typeLine);
        EXPECT_TRUE(menu.type.visible);
        EXPECT_EQ(menu.subType.caption, "\tQuill");
        EXPECT_EQ(menu.subType.visible, c.quill) << c.typeLine;
        EXPECT_EQ(menu.length.caption, (c.language == kEnglish ? "Length:\t5000" : "Longueur:\t5000"));
        EXPECT_TRUE(menu.length.visible);
        EXPECT_EQ(menu.dataSize.visible, !c.dataLine.empty()) << c.typeLine;
        if (!c.dataLine.empty()) {
            EXPECT_EQ(menu.dataSize.caption, c.dataLine);
        }
    }
    EXPECT_EQ(InfoMenuLines(header(0, 0, 0), false, kEnglish).length.caption, "Length:\t0");
}

TEST(FirstView, QuillThenTextThenHex) {
    Bytes badEnd = quillDocument("Hello");
    // Setting the text end to the whole document size makes the Quill check fail. The view then
    // falls to Hex and not Text, because a size this small is stored with leading zero bytes.
    putBe32(badEnd.data() + 10, static_cast<std::uint32_t>(badEnd.size()));
    struct Case {
        const char* what;
        Bytes data;
        ViewKind view;
    };
    const Case cases[] = {
        {"a Quill document, zero bytes and all", quillDocument("Dear\0QL"sv), ViewKind::Quill},
        {"a Quill header whose text end passes the data", badEnd, ViewKind::Hex},
        {"text", bytesOf("100 PRINT 1\n"), ViewKind::Text},
        {"no data", {}, ViewKind::Text},
        {"binary with a zero byte", {0x60, 0x0C, 0x00, 0x4E, 0x75}, ViewKind::Hex},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstView(c.data), c.view) << c.what;
}

TEST(ViewerErrors, TextsInBothLanguages) {
    EXPECT_EQ(NotQuillError(kEnglish), "internal error: not a quill file");
    EXPECT_EQ(NotQuillError(kFrench), "erreur interne: not a quill file");
    EXPECT_EQ(UnknownLanguageError(kEnglish), "internal error: unknown language");
    // A language without a table changes the prefix, not the message after the colon.
    EXPECT_EQ(UnknownLanguageError(7), "[internal error: incorrect translation table]: unknown language");
}

TEST(ViewerMenus, DesignCaptionsDifferFromFrenchInSixItems) {
    std::vector<ItemCaption> french = TopMenuCaptions(kFrench);
    for (const ViewerMenu menu : {ViewerMenu::File, ViewerMenu::Options}) {
        const auto items = MenuItemCaptions(menu, kFrench);
        french.insert(french.end(), items.begin(), items.end());
    }
    std::set<std::string_view> differing;
    std::set<std::string_view> captioned;
    for (const ViewerMenuItem& item : ViewerMenuLayout()) {
        if (item.parent == "menuInfo") continue;  // the Info lines are written per file
        captioned.insert(item.objectName);
        if (captionOf(french, item.objectName) != item.designCaption) differing.insert(item.objectName);
    }
    // The set drops duplicates and the list does not, so equal sizes rule out a caption that is
    // given twice or that belongs to no item. An item without a caption would turn up in
    // differing.
    EXPECT_EQ(captioned.size(), french.size());
    const std::set<std::string_view> expected = {"mnuSave",       "mnuWordWrap",    "mnuSeeAs",
                                                 "mnuViewAsText", "mnuViewAsQuill", "mnuViewAsHex"};
    EXPECT_EQ(differing, expected);
    EXPECT_EQ(ViewerMenuLayout().size(), 17u);
}

TEST(ViewerMenus, EnglishCaptions) {
    const auto top = TopMenuCaptions(kEnglish);
    EXPECT_EQ(captionOf(top, "menuFile"), "&File");
    EXPECT_EQ(captionOf(top, "menuInfo"), "&Info");
    EXPECT_EQ(captionOf(top, "menuOptions"), "&Options");
    const auto file = MenuItemCaptions(ViewerMenu::File, kEnglish);
    EXPECT_EQ(captionOf(file, "mnuSave"), "&Extract");
    EXPECT_EQ(captionOf(file, "mnuExtractOptions"), "Extraction &Options");
    EXPECT_EQ(captionOf(file, "mnuClose"), "&Close");
    const auto options = MenuItemCaptions(ViewerMenu::Options, kEnglish);
    EXPECT_EQ(captionOf(options, "mnuFont"), "Change &Font");
    EXPECT_EQ(captionOf(options, "mnuWordWrap"), "&Word Wrap");
    EXPECT_EQ(captionOf(options, "mnuSeeAs"), "&See as...");
    EXPECT_EQ(captionOf(options, "mnuViewAsText"), "&text");
    EXPECT_EQ(captionOf(options, "mnuViewAsQuill"), "&Quill document");
    EXPECT_EQ(captionOf(options, "mnuViewAsHex"), "&hexa (only beginning)");
}

TEST(ViewerMenus, TagRuleKeepsDesignCaptionsUntilOpenedInEnglish) {
    // French before the Options menu was ever opened in English: nothing to set.
    ViewerLanguage fresh;
    // A default state already stands for French, so neither call has captions to hand back.
    EXPECT_FALSE(SetViewerLanguage(fresh, kFrench));
    EXPECT_FALSE(OpenViewerMenu(fresh, ViewerMenu::Options));

    ViewerLanguage state;
    const auto english = SetViewerLanguage(state, kEnglish);
    ASSERT_TRUE(english);
    EXPECT_EQ(captionOf(*english, "menuFile"), "&File");
    EXPECT_FALSE(SetViewerLanguage(state, kEnglish));
    const auto opened = OpenViewerMenu(state, ViewerMenu::Options);
    ASSERT_TRUE(opened);
    EXPECT_EQ(captionOf(*opened, "mnuWordWrap"), "&Word Wrap");
    EXPECT_EQ(state.optionsMenuTag, kEnglish);
    EXPECT_FALSE(OpenViewerMenu(state, ViewerMenu::Options));
    EXPECT_EQ(state.fileMenuTag, 0);  // each menu keeps its own tag

    // Applying a language again always gives the captions.
    EXPECT_EQ(captionOf(ApplyViewerLanguage(state, kEnglish), "menuFile"), "&File");
    // Back in French, the Options menu still carries the English tag from its opening above and
    // needs new captions; the File menu was not opened in between and needs none.
    ASSERT_TRUE(SetViewerLanguage(state, kFrench));
    const auto french = OpenViewerMenu(state, ViewerMenu::Options);
    ASSERT_TRUE(french);
    EXPECT_EQ(captionOf(*french, "mnuWordWrap"), "Passage \xC3\xA0 la &ligne");
    EXPECT_FALSE(OpenViewerMenu(state, ViewerMenu::File));  // its tag was still French
}

TEST(ViewerMenus, UnknownLanguageRaisesAfterTheStateChanged) {
    ViewerLanguage state;
    try {
        ApplyViewerLanguage(state, 2);
        FAIL() << "no error";
    } catch (const QlwaError& e) {
        EXPECT_STREQ(e.what(), "[internal error: incorrect translation table]: unknown language");
    }
    EXPECT_EQ(state.captionLanguage, 2);
    // The state takes the new language before the lookup of its captions fails. The first opening
    // therefore throws but leaves the tag at 2, and the second finds tag and language equal and
    // returns nothing without throwing.
    EXPECT_THROW(OpenViewerMenu(state, ViewerMenu::File), QlwaError);
    EXPECT_EQ(state.fileMenuTag, 2);
    EXPECT_FALSE(OpenViewerMenu(state, ViewerMenu::File));
}

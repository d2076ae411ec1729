// The QL character set: decoding every code, the inverse used for typed
// paths and patterns, QDOS name folding, and the views and exports that take
// a charset.
#include <gtest/gtest.h>

#include <string_view>

#include "container/charset.h"
#include "viewer/quill_export.h"
#include "viewer/view_content.h"

using namespace ondrel;

namespace {

std::string bytesFrom(int first, int last) {
    std::string out;
    for (int b = first; b <= last; ++b) out.push_back(static_cast<char>(b));
    return out;
}

// 0x80 to 0xBF as the QL shows them, eight to a row.
constexpr std::string_view kQlHighRow[8] = {
    "äãåéöõøü", "çñæœáàâë", "èêïíìîóò", "ôúùûß¢¥`", "ÄÃÅÉÖÕØÜ", "ÇÑÆŒαδθλ", "µπφ¡¿€§¤", "«»°÷←→↑↓",
};

}  // namespace

TEST(QlCharset, DecodesEveryCodeOfTheTable) {
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(decodeQl(bytesFrom(0x80 + 8 * row, 0x87 + 8 * row)), kQlHighRow[row]);
    }
    // ASCII stays except the pound sign at 0x60 and the copyright sign at
    // 0x7F; control codes stay; key codes 0xC0-0xFF have no character.
    EXPECT_EQ(decodeQl(bytesFrom(0x00, 0x5F)), bytesFrom(0x00, 0x5F));
    EXPECT_EQ(decodeQl(bytesFrom(0x61, 0x7E)), bytesFrom(0x61, 0x7E));
    EXPECT_EQ(decodeQl("\x60\x7F"), "£©");
    std::string replacements;
    for (int i = 0; i < 64; ++i) replacements += "\uFFFD";
    EXPECT_EQ(decodeQl(bytesFrom(0xC0, 0xFF)), replacements);
    EXPECT_EQ(qlCodePoint(0x9F), U'`');
    EXPECT_EQ(qlCodePoint(0xB5), U'€');
}

TEST(QlCharset, EncodingInvertsDecodingWhereTheSetHasACharacter) {
    const std::string all = bytesFrom(0x00, 0xBF);
    EXPECT_EQ(encodeQl(decodeQl(all)), all);
    // What the set cannot hold, the key codes' replacement character among
    // them, and broken UTF-8 become '?'.
    EXPECT_EQ(encodeQl("\uFFFD|ÿ|Ω|\xC3"), "?|?|?|?");
    // The ASCII grave accent and the pound sign swap places with 0x9F/0x60.
    EXPECT_EQ(encodeQl("`£©"), "\x9F\x60\x7F");
}

TEST(QlCharset, DecodeAndEncodeByCharset) {
    const std::string bytes = "caf\x83 \xE9";
    EXPECT_EQ(decodeText(bytes, Charset::Windows1252), decodeWindows1252(bytes));
    EXPECT_EQ(decodeText(bytes, Charset::Ql), "café \uFFFD");
    EXPECT_EQ(encodeText("café", Charset::Ql), "caf\x83");
    EXPECT_EQ(encodeText("café", Charset::Windows1252), "caf\xE9");
    for (const Charset c : {Charset::Windows1252, Charset::Ql}) EXPECT_EQ(CharsetFromName(CharsetName(c)), c);
    EXPECT_EQ(CharsetFromName("latin1"), std::nullopt);
}

TEST(QlCharset, CharactersForMatching) {
    using Bytes = std::vector<std::optional<std::uint8_t>>;
    // One element per character; a character the set lacks is nothing, a
    // stray byte stands for itself.
    EXPECT_EQ(encodeCharacters("é*Ω\xE9", Charset::Ql), (Bytes{0x83, '*', std::nullopt, 0xE9}));
    EXPECT_EQ(encodeCharacters("é€", Charset::Windows1252), (Bytes{0xE9, 0x80}));
}

TEST(QlCharset, NamesFoldAsQdosComparesThem) {
    struct Case {
        std::uint8_t byte, folded;
    } const cases[] = {
        {'A', 'a'},   {'Z', 'z'},   {'a', 'a'},   {'@', '@'},
        {'[', '['},   {'_', '_'},   {0xA0, 0x80}, {0xAB, 0x8B},  // Ä ä, Œ œ
        {0xAC, 0xAC}, {0x83, 0x83},                              // α has no capital; é stays
        {0xC4, 0xC4}, {0x9F, 0x9F},
    };
    for (const Case& c : cases) EXPECT_EQ(foldQlNameByte(c.byte), c.folded) << int{c.byte};
}

TEST(QlCharset, HexCharacterFieldKeepsPrintableAscii) {
    const std::vector<std::uint8_t> bytes = {'A', 0x60, 0x7E, 0x7F, 0x83, 0xBF, 0xC0, 0x1F, 0x0A, 'z'};
    const std::string hexField = "4160 7E7F 83BF C01F 0A7A" + std::string(16, ' ') + "\t";
    // Windows-1252: ASCII only, as before.
    EXPECT_EQ(HexLine(bytes), hexField + "A`~......z      \r\n");
    // QL: codes 32 to 126 unchanged (0x60 stays '`'), 0x7F-0xBF as the QL
    // shows them, control and key codes as '.'.
    EXPECT_EQ(HexLine(bytes, Charset::Ql), hexField + "A`~©é↓...z      \r\n");
    const HexViewContent view = HexView(bytes, 0, Charset::Ql);
    ASSERT_EQ(view.lines.size(), 1u);
    EXPECT_EQ(view.lines[0], HexLine(bytes, Charset::Ql));
}

TEST(QlCharset, QuillExportsInTheQlSet) {
    const std::vector<QuillRun> runs = {
        {"J\x83r\x98me, fran\x88"
         "ais, 10\x60 ",
         {},
         false},
        {"\x9F<\xB5>", RunStyle{.bold = true}, true},
    };
    EXPECT_EQ(QuillToText(runs, Charset::Ql), "Jérôme, français, 10£ `<€>\n");
    const std::string html = QuillToHtml(runs, "Lettre à Jérôme", Charset::Ql);
    EXPECT_NE(html.find("<title>Lettre à Jérôme</title>"), std::string::npos);
    EXPECT_NE(html.find("<p>Jérôme, français, 10£ <b>`&lt;€&gt;</b></p>"), std::string::npos) << html;
    // The default stays byte for byte Windows-1252.
    EXPECT_EQ(QuillToText(runs), decodeWindows1252(runs[0].text + runs[1].text) + "\n");
}

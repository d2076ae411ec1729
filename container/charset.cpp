/*
 * Converts between single-byte text and UTF-8 in two character sets, with one table each for the
 * high codes. Decoding maps each byte to a code point and appends its UTF-8 form. Encoding reads
 * one code point at a time with nextCodePoint and searches the same tables backwards, so the two
 * directions cannot drift apart. Malformed input travels as the marker 0xFFFFFFFF, which neither
 * table contains: encodeBy turns it into '?', decodeUtf8At into nullopt, and encodeCharacters into
 * the raw byte.
 */
#include "container/charset.h"

#include <cstdint>

namespace ondrel {

namespace {
// Windows-1252 0x80..0x9F; every other byte is its own code point.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The QL character set 0x80..0xBF: accented small letters, their capitals
// (0xA0-0xAB mirror 0x80-0x8B), Greek letters, symbols and four arrows.
constexpr char16_t kQlHigh[64] = {
    0x00E4, 0x00E3, 0x00E5, 0x00E9, 0x00F6, 0x00F5, 0x00F8, 0x00FC,  // 80 ä ã å é ö õ ø ü
    0x00E7, 0x00F1, 0x00E6, 0x0153, 0x00E1, 0x00E0, 0x00E2, 0x00EB,  // 88 ç ñ æ œ á à â ë
    0x00E8, 0x00EA, 0x00EF, 0x00ED, 0x00EC, 0x00EE, 0x00F3, 0x00F2,  // 90 è ê ï í ì î ó ò
    0x00F4, 0x00FA, 0x00F9, 0x00FB, 0x00DF, 0x00A2, 0x00A5, 0x0060,  // 98 ô ú ù û ß ¢ ¥ `
    0x00C4, 0x00C3, 0x00C5, 0x00C9, 0x00D6, 0x00D5, 0x00D8, 0x00DC,  // A0 Ä Ã Å É Ö Õ Ø Ü
    0x00C7, 0x00D1, 0x00C6, 0x0152, 0x03B1, 0x03B4, 0x03B8, 0x03BB,  // A8 Ç Ñ Æ Œ α δ θ λ
    0x00B5, 0x03C0, 0x03C6, 0x00A1, 0x00BF, 0x20AC, 0x00A7, 0x00A4,  // B0 µ π φ ¡ ¿ € § ¤
    0x00AB, 0x00BB, 0x00B0, 0x00F7, 0x2190, 0x2192, 0x2191, 0x2193,  // B8 « » ° ÷ ← → ↑ ↓
};

constexpr char32_t kReplacement = 0xFFFD;
}  // namespace

std::string_view CharsetName(Charset charset) { return charset == Charset::Ql ? "ql" : "windows-1252"; }

// The match is exact and case-sensitive, so "QL" gives nothing.
std::optional<Charset> CharsetFromName(std::string_view name) {
    if (name == "ql") return Charset::Ql;
    if (name == "windows-1252") return Charset::Windows1252;
    return std::nullopt;
}

char32_t qlCodePoint(std::uint8_t byte) {
    // These two tests must come before the ASCII range below, which would return both bytes
    // unchanged.
    if (byte == 0x60) return 0x00A3;
    if (byte == 0x7F) return 0x00A9;
    if (byte < 0x80) return byte;
    if (byte < 0xC0) return kQlHigh[byte - 0x80];
    return kReplacement;
}

std::uint8_t foldQlNameByte(std::uint8_t byte) {
    if (byte >= 'A' && byte <= 'Z') return static_cast<std::uint8_t>(byte + 0x20);
    // The capitals lie above their small letters here, so the shift goes down: 0xA0 (Ä) becomes
    // 0x80 (ä). The range stops at 0xAB because Greek letters start at 0xAC.
    if (byte >= 0xA0 && byte <= 0xAB) return static_cast<std::uint8_t>(byte - 0x20);
    return byte;
}

// The size of cp picks one to four bytes, with six bits in each continuation byte: 0x20AC becomes
// E2 82 AC. The range of cp is not checked here.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char32_t windows1252CodePoint(std::uint8_t byte) { return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte; }

std::string decodeWindows1252(std::string_view bytes) {
    std::string out;
    // A lower bound only, since a byte from 0x80 up grows to two or three bytes.
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else if (b < 0xA0) {
            appendUtf8(out, kHigh[b - 0x80]);
        } else {
            appendUtf8(out, b);
        }
    }
    return out;
}

namespace {

// The next code point of utf8 from pos, advancing pos; 0xFFFFFFFF for a
// malformed sequence (pos then moves past its first byte only).
char32_t nextCodePoint(std::string_view utf8, std::size_t& pos) {
    constexpr char32_t kBad = 0xFFFFFFFF;
    // Read without a bounds check, so pos must be below utf8.size(). The loops in this file test
    // that first; a caller of decodeUtf8At has to do it itself.
    const auto lead = static_cast<std::uint8_t>(utf8[pos]);
    std::size_t extra = 0;
    char32_t cp = 0;
    // The smallest code point that needs this many bytes; it exposes overlong forms such as C0 80,
    // which would decode to 0.
    char32_t min = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kBad;
    }
    // pos + extra is the index of the sequence's last byte: a three-byte lead at 5 needs index 7,
    // so a size of at least 8.
    if (pos + extra >= utf8.size()) {
        ++pos;
        return kBad;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto b = static_cast<std::uint8_t>(utf8[pos + i]);
        if ((b & 0xC0) != 0x80) {
            // Moving by one byte lets the byte that broke the sequence be read in its own right:
            // E2 41 42 gives one bad byte, then 'A' and 'B'.
            ++pos;
            return kBad;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values beyond Unicode's last code point, and surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kBad;
    }
    pos += extra + 1;
    return cp;
}

std::optional<std::uint8_t> windows1252Byte(char32_t cp) {
    // 0x80 to 0x9F is left to the table: U+0081 is found there and keeps its value, while U+0080
    // has no entry and gives nothing.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<std::uint8_t>(cp);
    for (std::size_t i = 0; i < 32; ++i) {
        if (kHigh[i] == cp) return static_cast<std::uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

std::optional<std::uint8_t> qlByte(char32_t cp) {
    // The QL has £ and © at 0x60 and 0x7F; its grave accent is 0x9F, and
    // DEL has no code.
    if (cp < 0x80 && cp != 0x60 && cp != 0x7F) return static_cast<std::uint8_t>(cp);
    if (cp == 0x00A3) return std::uint8_t{0x60};
    if (cp == 0x00A9) return std::uint8_t{0x7F};
    // The index is the offset from 0x80: U+20AC sits at 0x35 and becomes 0xB5.
    for (std::size_t i = 0; i < 64; ++i) {
        if (kQlHigh[i] == cp) return static_cast<std::uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

std::optional<std::uint8_t> byteFor(char32_t cp, Charset charset) {
    return charset == Charset::Ql ? qlByte(cp) : windows1252Byte(cp);
}

std::string encodeBy(std::string_view utf8, Charset charset) {
    std::string out;
    // Enough for the whole result, as each step consumes at least one byte and writes exactly one.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = nextCodePoint(utf8, pos);
        out.push_back(static_cast<char>(byteFor(cp, charset).value_or('?')));
    }
    return out;
}

}  // namespace

std::optional<char32_t> decodeUtf8At(std::string_view utf8, std::size_t& pos) {
    const char32_t cp = nextCodePoint(utf8, pos);
    if (cp == 0xFFFFFFFF) return std::nullopt;
    return cp;
}

std::string encodeWindows1252(std::string_view utf8) { return encodeBy(utf8, Charset::Windows1252); }

std::string decodeQl(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) appendUtf8(out, qlCodePoint(static_cast<std::uint8_t>(ch)));
    return out;
}

std::string encodeQl(std::string_view utf8) { return encodeBy(utf8, Charset::Ql); }

std::string decodeText(std::string_view bytes, Charset charset) {
    return charset == Charset::Ql ? decodeQl(bytes) : decodeWindows1252(bytes);
}

std::string encodeText(std::string_view utf8, Charset charset) { return encodeBy(utf8, charset); }

std::vector<std::optional<std::uint8_t>> encodeCharacters(std::string_view utf8, Charset charset) {
    std::vector<std::optional<std::uint8_t>> out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // nextCodePoint moves pos, so the start is kept to fetch the raw byte of a malformed
        // sequence.
        const std::size_t at = pos;
        const char32_t cp = nextCodePoint(utf8, pos);
        if (cp == 0xFFFFFFFF) {
            out.push_back(static_cast<std::uint8_t>(utf8[at]));
        } else {
            out.push_back(byteFor(cp, charset));
        }
    }
    return out;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t max) {
    if (text.size() <= max) return text;
    // text[cut] is the first byte left out, a valid index because the text is longer than max.
    // Stepping back ends on a lead byte, which is dropped too: "a€" with max 3 goes from 3 to 1
    // and gives "a".
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // The result is a view into the caller's text and lives only as long as that does.
    return text.substr(0, cut);
}

}  // namespace ondrel

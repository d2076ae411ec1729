// Conversions of QL text (bytes) to Unicode, at the edge: terminals, JSON,
// widgets. Names and texts stay bytes everywhere else; the character set only
// decides how they are shown, never how they are matched or stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel {

// How QL bytes are shown: byte for byte as Windows-1252 (the default), or as
// the QL's own character set.
enum class Charset { Windows1252, Ql };

// "windows-1252" or "ql".
std::string_view CharsetName(Charset charset);
// The charset of a name as CharsetName gives it; nothing for another name.
std::optional<Charset> CharsetFromName(std::string_view name);

// The code point of one Windows-1252 byte, as decodeWindows1252 gives it.
char32_t windows1252CodePoint(std::uint8_t byte);

// Windows-1252 bytes to UTF-8. The five codes that Windows-1252 leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the same code points.
std::string decodeWindows1252(std::string_view bytes);

// UTF-8 to Windows-1252 bytes, the inverse of decodeWindows1252. A code
// point that Windows-1252 cannot hold, and a byte that is not part of a
// well-formed UTF-8 sequence, become '?'.
std::string encodeWindows1252(std::string_view utf8);

// The code point of one byte in the QL character set: ASCII except 0x60 (£)
// and 0x7F (©), accented letters, Greek letters and symbols at 0x80-0xBF,
// control codes 0x00-0x1F as themselves, and U+FFFD for the key codes
// 0xC0-0xFF, which have no glyph.
char32_t qlCodePoint(std::uint8_t byte);

// QL bytes to UTF-8, byte by byte through qlCodePoint.
std::string decodeQl(std::string_view bytes);

// UTF-8 to QL bytes, the inverse of decodeQl for every code that has a
// character (0x00-0xBF). A code point the QL set cannot hold (U+FFFD among
// them), and a byte that is not part of a well-formed UTF-8 sequence, become
// '?'.
std::string encodeQl(std::string_view utf8);

// Bytes to UTF-8 in the given charset: the one call every edge uses.
std::string decodeText(std::string_view bytes, Charset charset);
// UTF-8 to bytes in the given charset (encodeWindows1252 or encodeQl).
std::string encodeText(std::string_view utf8, Charset charset);

// One element per character of utf8, for matching typed text against stored
// bytes: the byte that stands for the character in charset, or nothing when
// the charset has no byte for it. A byte that is not part of a well-formed
// UTF-8 sequence stands for itself.
std::vector<std::optional<std::uint8_t>> encodeCharacters(std::string_view utf8, Charset charset);

// A byte of a QL name folded for comparison as SMSQ/E compares names: A-Z
// become a-z and the capitals 0xA0-0xAB their small letters 0x80-0x8B;
// every other byte stays as it is.
std::uint8_t foldQlNameByte(std::uint8_t byte);

// The code point that starts at pos in utf8, pos moved past it; nothing for
// a byte that does not start a well-formed sequence (pos moved past it).
std::optional<char32_t> decodeUtf8At(std::string_view utf8, std::size_t& pos);

// The first bytes of a UTF-8 text, at most max of them, not cutting a
// character (continuation bytes at the cut are left out with their lead).
std::string_view Utf8Prefix(std::string_view text, std::size_t max);

// Appends the UTF-8 form of code point cp to out.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace ondrel

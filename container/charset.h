// Conversions of QL text (bytes) to Unicode, at the edge: terminals, JSON,
// widgets.
#pragma once

#include <string>
#include <string_view>

namespace ondrel {

// Windows-1252 bytes to UTF-8. The five codes that Windows-1252 leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the same code points.
std::string decodeWindows1252(std::string_view bytes);

// UTF-8 to Windows-1252 bytes, the inverse of decodeWindows1252. A code
// point that Windows-1252 cannot hold, and a byte that is not part of a
// well-formed UTF-8 sequence, become '?'.
std::string encodeWindows1252(std::string_view utf8);

// Appends the UTF-8 form of code point cp to out.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace ondrel

// JSON strings as the command line's JSON output writes them: what
// nlohmann::json's dump gives (UTF-8 kept, '"' and '\' escaped, the short
// escapes \b \f \n \r \t, other C0 controls as \u00XX), and DEL and the C1
// controls U+0080-U+009F as \u00XX too, so that no control character of a
// QL name or text reaches a terminal or a parser raw.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ondrel::cli {

// The most bytes WriteJsonString writes for one byte of its text, and for
// the two quotes.
inline constexpr std::size_t kJsonBytesPerByte = 6;

// Writes utf8 as a JSON string with its quotes at out, which has room for
// 2 + kJsonBytesPerByte * utf8.size() bytes; returns the end of what it wrote.
char* WriteJsonString(char* out, std::string_view utf8);
void AppendJsonString(std::string& out, std::string_view utf8);

// JSON text written by nlohmann::json's dump with DEL and the C1 controls
// escaped as above (neither appears in JSON outside a string).
std::string ControlsEscaped(std::string_view json);

}  // namespace ondrel::cli

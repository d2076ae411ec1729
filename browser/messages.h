// The bilingual message catalogue and the language in force.
//
// Texts are held as UTF-8; the one conversion to Windows-1252 bytes, where a
// byte string is needed, is encodeWindows1252 (container/charset.h).
#pragma once

#include <cstdint>
#include <string>

namespace ondrel {

inline constexpr std::uint8_t kFrench = 0;
inline constexpr std::uint8_t kEnglish = 1;

// The language in force: 0 French, 1 English. Set to 1 by the main window's
// construction; changed only by its Language menu.
extern std::uint8_t CurrentLanguage;

// Message number in language; never fails (out-of-range numbers, a row out
// of order and an unknown language give the table's own error text).
const std::string& MessageText(std::uint8_t language, std::uint8_t number);

// Message number in CurrentLanguage.
inline const std::string& CurrentMessage(std::uint8_t number) { return MessageText(CurrentLanguage, number); }

}  // namespace ondrel

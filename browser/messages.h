// The bilingual message catalogue and the language in force.
//
// Texts are held as UTF-8; the one conversion to Windows-1252 bytes, where a
// byte string is needed, is encodeWindows1252 (container/charset.h).
#pragma once

#include <cstdint>
#include <span>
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

// One row of the catalogue: its own number and the two texts (UTF-8).
struct MessageRow {
    std::uint8_t number;
    std::string french;
    std::string english;
};

// The catalogue: 39 rows, row n holding message n.
std::span<const MessageRow> MessageTable();

// The text shown instead of a message when the table cannot give it.
inline constexpr const char* kIncorrectTranslationTable = "[internal error: incorrect translation table]";

// MessageText over any table: a number past its end, a row whose own number
// differs from its position, or a language other than 0 and 1 give
// kIncorrectTranslationTable.
const std::string& MessageTextIn(std::span<const MessageRow> table, std::uint8_t language, std::uint8_t number);

// Message number in CurrentLanguage.
inline const std::string& CurrentMessage(std::uint8_t number) { return MessageText(CurrentLanguage, number); }

}  // namespace ondrel

// Texts in the two languages the system speaks, and the values they take.
//
// Every text that takes values is a Bilingual form with "{}" for each value,
// in the same order in both languages, filled by Format; a number with its
// noun is Counted. The message catalogue (browser/messages.h) holds the
// fixed texts of the design.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ondrel {

inline constexpr std::uint8_t kFrench = 0;
inline constexpr std::uint8_t kEnglish = 1;

// One text in French and in English.
struct Bilingual {
    std::string_view french;
    std::string_view english;

    // The French text for kFrench, the English one for any other language.
    std::string_view in(std::uint8_t language) const { return language == kFrench ? french : english; }
};

// A window's item (by its object name) and its caption in both languages:
// the rows of the caption tables.
struct NamedText {
    std::string_view name;
    Bilingual text;
};

// A noun in both languages, in the singular and in the plural.
struct Noun {
    Bilingual singular;
    Bilingual plural;
};

// Nouns the reports count.
inline constexpr Noun kFileNoun{{"fichier", "file"}, {"fichiers", "files"}};
inline constexpr Noun kByteNoun{{"octet", "byte"}, {"octets", "bytes"}};
inline constexpr Noun kFolderNoun{{"dossier", "folder"}, {"dossiers", "folders"}};
inline constexpr Noun kErrorNoun{{"erreur", "error"}, {"erreurs", "errors"}};

// n and the noun in the number it takes: "1 file", "2 files", "0 files";
// French takes the singular for 0 and 1: "0 fichier", "1 fichier".
std::string Counted(std::uint8_t language, std::uint64_t n, const Noun& noun);

// form with each "{}" replaced by the next of values, in order; a "{}" past
// the last value stays as it is.
std::string FormatValues(std::string_view form, std::span<const std::string> values);

namespace bilingual_detail {
inline std::string valueText(std::string_view text) { return std::string(text); }
inline std::string valueText(const std::string& text) { return text; }
inline std::string valueText(const char* text) { return text; }
template <std::integral T>
std::string valueText(T n) {
    return std::to_string(n);
}
}  // namespace bilingual_detail

// form in language, its "{}" filled with values (texts as they are, numbers
// in decimal): Format(language, {"{} sur {}", "{} of {}"}, done, total).
template <class... Values>
std::string Format(std::uint8_t language, const Bilingual& form, const Values&... values) {
    const std::array<std::string, sizeof...(Values)> texts{bilingual_detail::valueText(values)...};
    return FormatValues(form.in(language), texts);
}

}  // namespace ondrel

/*
 * Builds counted nouns and fills "{}" forms with values.
 */
#include "container/bilingual.h"

namespace ondrel {

std::string Counted(std::uint8_t language, std::uint64_t n, const Noun& noun) {
    const bool singular = language == kFrench ? n <= 1 : n == 1;
    return std::to_string(n) + " " + std::string((singular ? noun.singular : noun.plural).in(language));
}

std::string FormatValues(std::string_view form, std::span<const std::string> values) {
    std::string out;
    out.reserve(form.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < form.size(); ++i) {
        // Values go straight to out and are not scanned again, so a "{}" inside a value stays
        // literal. The extra ++i skips the closing brace.
        if (form.substr(i, 2) == "{}" && next < values.size()) {
            out += values[next++];
            ++i;
        } else {
            out += form[i];
        }
    }
    return out;
}

}  // namespace ondrel

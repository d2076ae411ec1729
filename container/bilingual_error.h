// An error whose text the system has in both languages. It is a QlwaError
// whose what() is the English text, so every place that catches QlwaError
// shows it as it is; a face that speaks French takes ErrorTextIn(error,
// kFrench). An error that stops a medium from opening also carries the
// finding its check reports.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "container/bilingual.h"
#include "container/check.h"
#include "container/error.h"

namespace ondrel {

class BilingualError : public QlwaError {
public:
    BilingualError(std::string french, std::string english) : QlwaError(english), french_(std::move(french)) {}
    // form in both languages, its "{}" filled with values (as Format does).
    template <class... Values>
    static BilingualError Of(const Bilingual& form, const Values&... values) {
        return BilingualError(Format(kFrench, form, values...), Format(kEnglish, form, values...));
    }
    // "KIND: TEXT" with the text of finding, which the error carries: what a
    // medium that cannot open says, and what its check reports.
    static BilingualError OfFinding(const Bilingual& kind, CheckFinding finding);

    // The text in language (kFrench or kEnglish).
    std::string in(std::uint8_t language) const { return language == kFrench ? french_ : std::string(what()); }
    // The finding of a medium that cannot open, if the error is one.
    const std::optional<CheckFinding>& Finding() const { return finding_; }

private:
    std::string french_;
    std::optional<CheckFinding> finding_;
};

// The text of an error in language: a BilingualError's own text in it, or
// what() (the fixed texts of container access are English in both).
inline std::string ErrorTextIn(const std::exception& error, std::uint8_t language) {
    if (const auto* both = dynamic_cast<const BilingualError*>(&error)) return both->in(language);
    return error.what();
}

}  // namespace ondrel

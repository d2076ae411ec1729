// The errors of the medium readers in both languages. A MediumError is a
// QlwaError whose what() is the English text; a face that speaks French
// takes ErrorTextIn(error, kFrench). An error that stops a medium from
// opening also carries the finding its check reports.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "container/bilingual.h"
#include "container/check.h"
#include "container/error.h"

namespace ondrel {

// An error of a medium reader, in both languages: what() is the English
// text, In(kFrench) the French one. An error that stops a medium from
// opening also carries it as the finding its check reports.
class MediumError : public QlwaError {
public:
    template <class... Values>
    explicit MediumError(const Bilingual& form, const Values&... values)
        : QlwaError(Format(kEnglish, form, values...)), french_(Format(kFrench, form, values...)) {}
    // "KIND: TEXT" with the finding's text.
    MediumError(const Bilingual& kind, CheckFinding finding);
    std::string In(std::uint8_t language) const { return language == kFrench ? french_ : std::string(what()); }
    bool HasFinding() const { return hasFinding_; }
    const CheckFinding& Finding() const { return finding_; }

private:
    std::string french_;
    CheckFinding finding_;
    bool hasFinding_ = false;
};

// The text of an error in language: a MediumError's own French text, or
// what() (the fixed texts of container access are English in both).
inline std::string ErrorTextIn(const std::exception& error, std::uint8_t language) {
    if (const auto* medium = dynamic_cast<const MediumError*>(&error)) return medium->In(language);
    return error.what();
}

}  // namespace ondrel

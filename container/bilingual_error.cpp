/*
 * Builds the error of a medium that cannot open, with its finding worded in both languages at
 * once.
 */
#include "container/bilingual_error.h"

#include "container/check_text.h"

namespace ondrel {

BilingualError BilingualError::OfFinding(const Bilingual& kind, CheckFinding finding) {
    constexpr Bilingual kForm{"{} : {}", "{}: {}"};
    BilingualError error(Format(kFrench, kForm, kind.in(kFrench), FindingText(finding, kFrench)),
                         Format(kEnglish, kForm, kind.in(kEnglish), FindingText(finding, kEnglish)));
    // Moved last, since both texts above read it.
    error.finding_ = std::move(finding);
    return error;
}

}  // namespace ondrel

/*
 * Formats the finding into English and French error texts before moving it into its member,
 * because both texts still read it.
 */
#include "container/medium_error.h"

#include "container/check_text.h"

namespace ondrel {

MediumError::MediumError(const Bilingual& kind, CheckFinding finding)
    : QlwaError(Format(kEnglish, {"{} : {}", "{}: {}"}, kind.in(kEnglish), FindingText(finding, kEnglish))),
      french_(Format(kFrench, {"{} : {}", "{}: {}"}, kind.in(kFrench), FindingText(finding, kFrench))),
      finding_(std::move(finding)),
      hasFinding_(true) {}

}  // namespace ondrel

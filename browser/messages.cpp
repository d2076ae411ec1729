// Placeholder until the catalogue lands.
#include "browser/messages.h"

namespace ondrel {

std::uint8_t CurrentLanguage = kEnglish;

const std::string& MessageText(std::uint8_t, std::uint8_t) {
    static const std::string kError = "[internal error: incorrect translation table]";
    return kError;
}

}  // namespace ondrel

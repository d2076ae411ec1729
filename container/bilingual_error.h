// An error whose text the reader has in both languages. It is a QlwaError
// whose what() is the English text, so every place that catches QlwaError
// shows it as it is; a face that speaks French takes in(kFrench).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "container/bilingual.h"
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

    // The text in language (kFrench or kEnglish).
    std::string in(std::uint8_t language) const { return language == kFrench ? french_ : std::string(what()); }

private:
    std::string french_;
};

}  // namespace ondrel

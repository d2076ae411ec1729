// The language in force for the life of a scope: a test (or a fixture, as a
// member) that sets CurrentLanguage through it leaves the language it found.
#pragma once

#include <cstdint>

#include "browser/messages.h"

namespace ondrel::test {

class LanguageScope {
public:
    explicit LanguageScope(std::uint8_t language) : saved_(CurrentLanguage) { CurrentLanguage = language; }
    ~LanguageScope() { CurrentLanguage = saved_; }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    std::uint8_t saved_;
};

}  // namespace ondrel::test

// The text a call raises, for tests that compare it with the expected one.
#pragma once

#include <string>
#include <utility>

#include "container/error.h"

namespace ondrel::test {

// The text of the QlwaError that fn raises; "" when it raises none.
template <typename Fn>
std::string thrownText(Fn&& fn) {
    try {
        std::forward<Fn>(fn)();
    } catch (const QlwaError& e) {
        return e.what();
    }
    return "";
}

}  // namespace ondrel::test

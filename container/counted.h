// Counts in English text.
#pragma once

#include <cstdint>
#include <string>

namespace ondrel {

// n followed by the singular or the plural word: "1 file", "2 files".
inline std::string Counted(std::uint64_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

}  // namespace ondrel

// Counts in the report texts: a number and the noun in the number it takes.
#pragma once

#include <cstdint>
#include <string>

namespace ondrel {

// n followed by the singular or the plural word: "1 file", "2 files".
inline std::string Counted(std::uint64_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// The same in French or English: French takes the singular for 0 and 1.
inline std::string Counted(std::uint64_t n, bool french, const char* singular, const char* plural) {
    return std::to_string(n) + " " + ((french ? n <= 1 : n == 1) ? singular : plural);
}

}  // namespace ondrel

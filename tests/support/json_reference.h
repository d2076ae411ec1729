// The command line's JSON text from nlohmann::json's: the library's dump
// with DEL and the C1 controls (UTF-8 C2 80 to C2 9F) escaped as \u00XX,
// as the command line writes them (neither appears in JSON outside a
// string).
#pragma once

#include <string>

namespace ondrel::test {

inline std::string controlsEscaped(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = static_cast<unsigned char>(text[i]);
        if (value == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            value = static_cast<unsigned char>(text[++i]);
        } else if (value != 0x7F) {
            out.push_back(text[i]);
            continue;
        }
        out += "\\u00";
        out.push_back(kHex[value >> 4]);
        out.push_back(kHex[value & 15]);
    }
    return out;
}

}  // namespace ondrel::test

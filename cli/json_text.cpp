/*
 * Escapes text for JSON strings so that no control character comes out raw. WriteJsonString scans
 * plain UTF-8 into memory its caller has sized, AppendJsonString wraps it for a growing
 * std::string, and ControlsEscaped passes over JSON that is already quoted. Both scans share
 * unicodeEscape for DEL and the C1 controls.
 */
#include "cli/json_text.h"

namespace ondrel::cli {

namespace {

// Writes exactly six bytes and no terminator; value must be below 0x100, as the first two digits
// are fixed.
char* unicodeEscape(char* out, unsigned value) {
    static constexpr char kHex[] = "0123456789abcdef";
    *out++ = '\\';
    *out++ = 'u';
    *out++ = '0';
    *out++ = '0';
    *out++ = kHex[(value >> 4) & 15];
    *out++ = kHex[value & 15];
    return out;
}

}  // namespace

char* WriteJsonString(char* out, std::string_view utf8) {
    *out++ = '"';
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char ch = utf8[i];
        const auto b = static_cast<unsigned char>(ch);
        if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            out = unicodeEscape(out, static_cast<unsigned char>(utf8[++i]));  // a C1 control
            continue;
        }
        if (b >= 0x20 && b != '"' && b != '\\' && b != 0x7F) {
            *out++ = ch;
            continue;
        }
        switch (b) {
            case '"': *out++ = '\\', *out++ = '"'; break;
            case '\\': *out++ = '\\', *out++ = '\\'; break;
            case '\b': *out++ = '\\', *out++ = 'b'; break;
            case '\f': *out++ = '\\', *out++ = 'f'; break;
            case '\n': *out++ = '\\', *out++ = 'n'; break;
            case '\r': *out++ = '\\', *out++ = 'r'; break;
            case '\t': *out++ = '\\', *out++ = 't'; break;
            default: out = unicodeEscape(out, b);
        }
    }
    *out++ = '"';
    return out;
}

std::string ControlsEscaped(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    char escape[6];
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto b = static_cast<unsigned char>(json[i]);
        if (b == 0x7F) {
            out.append(escape, unicodeEscape(escape, b));
        } else if (b == 0xC2 && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(json[i + 1]) <= 0x9F) {
            out.append(escape, unicodeEscape(escape, static_cast<unsigned char>(json[++i])));
        } else {
            out.push_back(json[i]);
        }
    }
    return out;
}

void AppendJsonString(std::string& out, std::string_view utf8) {
    const std::size_t used = out.size();
    // Room for the worst case, as WriteJsonString checks no bounds: 3 bytes of text get 20. The
    // second resize cuts the unused tail.
    out.resize(used + 2 + kJsonBytesPerByte * utf8.size());
    char* end = WriteJsonString(out.data() + used, utf8);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace ondrel::cli

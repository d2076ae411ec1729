// The system's one error type. It carries the exact text that the user sees
// (UTF-8); library code raises it and never prints, exits or shows a box.
#pragma once

#include <stdexcept>
#include <string>

namespace ondrel {

class QlwaError : public std::runtime_error {
public:
    explicit QlwaError(const std::string& text) : std::runtime_error(text) {}
};

// The fixed texts of container access. They are English in both languages.
namespace errors {
inline constexpr const char* kNotQxlWin = "Not a QXL.WIN-formatted file !";
inline constexpr const char* kClusterIndexTooBig = "cluster index too big";
inline constexpr const char* kReadingPastEnd = "reading past end of QLWA file";
inline constexpr const char* kUnexpectedEnd = "unexpected end of QLWA file";
inline constexpr const char* kPastEndOfBuffer = "internal error: past end of buffer";
// A walk of the tree met a directory cluster it had already listed.
inline constexpr const char* kDirectoryChainRepeats = "directory chain revisits a cluster";
// A walk reached a directory nested kMaxNestingDepth levels below its start.
inline constexpr const char* kNestedTooDeep = "directories nested too deep";
}  // namespace errors

}  // namespace ondrel

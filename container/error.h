// The system's one error type. It carries the exact text that the user sees
// (UTF-8); library code raises it and never prints, exits or shows a box.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace ondrel {

class QlwaError : public std::runtime_error {
public:
    explicit QlwaError(const std::string& text) : std::runtime_error(text) {}
    // reason: what the system said (strerror's text, or the folder that is
    // missing), which the command line prints after the text; the
    // explorer's box shows the text alone.
    QlwaError(const std::string& text, std::string reason) : std::runtime_error(text), reason_(std::move(reason)) {}

    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// The text of an error with its reason after ": ", as the command line
// prints it; other exceptions give their what().
inline std::string TextWithReason(const std::exception& error) {
    const auto* qlwa = dynamic_cast<const QlwaError*>(&error);
    if (qlwa == nullptr || qlwa->reason().empty()) return error.what();
    return std::string(error.what()) + ": " + qlwa->reason();
}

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

// What an error the explorer shows concerns: the container file and, when
// the command worked on a node below it, the node's QL path. The error box
// shows the error's own text first and this context under it, so that with
// several containers open the user can tell which one failed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ondrel {

struct ErrorContext {
    std::string container;  // the container file's path, as the tree shows it
    std::string qlPath;     // the node's QL names joined with '/'; empty for the container itself

    bool operator==(const ErrorContext&) const = default;
};

// The lines shown under an error's text: the container's path, then the QL
// path when there is one.
std::string ErrorContextText(const ErrorContext& context);

// One error of a walk over several nodes, and what it concerns.
struct ContextError {
    ErrorContext context;
    std::string message;
};

// The lines naming the errors of one walk, one per error: the container's
// path, " — " and the QL path when there is one, ": " and the error's text.
std::string ContextErrorLines(const std::vector<ContextError>& errors);

// The QL path of a node from the names of the nodes from the container down
// (the container's own name excluded): the names joined with '/'.
std::string JoinQlPath(const std::vector<std::string>& names);

// The context of a command while it runs. An error that leaves the scope
// (by an exception) records the context of the innermost scope it crosses,
// for the error display to take; an error shown while the scope is still
// open (inside a window the command shows modally) takes the innermost open
// scope's. The outermost scope starts afresh, so that an error caught and
// handled inside an earlier command leaves nothing behind.
class ErrorContextScope {
public:
    explicit ErrorContextScope(ErrorContext context);
    ~ErrorContextScope();
    ErrorContextScope(const ErrorContextScope&) = delete;
    ErrorContextScope& operator=(const ErrorContextScope&) = delete;

private:
    ErrorContext context_;
    int uncaught_;
};

// The context the last error recorded, else that of the innermost open
// scope; the recorded one is cleared by taking it.
std::optional<ErrorContext> TakeErrorContext();

// The text of the top level's error box: the error's text and a full stop,
// unless the text already ends with a full stop, "!" or "?".
std::string ErrorBoxText(const std::string& what);

}  // namespace ondrel

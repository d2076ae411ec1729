/*
 * Remembers which container and node a failing command worked on, so that the error display can
 * name them. Scopes stack their contexts while they live; one left by an exception saves its own,
 * and TakeErrorContext hands that out once. Both variables are plain globals without a lock, so
 * scopes and takes belong on one thread.
 */
#include "browser/error_context.h"

#include <exception>

namespace ondrel {

namespace {

std::optional<ErrorContext> recorded;
std::vector<const ErrorContext*> openScopes;  // innermost last

}  // namespace

std::string ErrorContextText(const ErrorContext& context) {
    std::string text = context.container;
    if (!context.qlPath.empty()) text += (text.empty() ? "" : "\n") + context.qlPath;
    return text;
}

std::string ContextErrorLines(const std::vector<ContextError>& errors) {
    std::string text;
    for (const ContextError& error : errors) {
        if (!text.empty()) text += '\n';
        text += error.context.container;
        if (!error.context.qlPath.empty()) text += " — " + error.context.qlPath;
        text += ": " + error.message;
    }
    return text;
}

std::string JoinQlPath(const std::vector<std::string>& names) {
    std::string path;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) path += '/';
        path += names[i];
    }
    return path;
}

ErrorContextScope::ErrorContextScope(ErrorContext context)
    : context_(std::move(context)), uncaught_(std::uncaught_exceptions()) {
    if (openScopes.empty()) recorded.reset();
    // The stack holds a pointer into this object, so scopes must end in reverse order of their
    // creation.
    openScopes.push_back(&context_);
}

ErrorContextScope::~ErrorContextScope() {
    openScopes.pop_back();
    // A count above the one at construction (1 against 0) means an exception is unwinding this
    // scope. Inner scopes end first, so keeping an existing record keeps the innermost.
    if (std::uncaught_exceptions() > uncaught_ && !recorded) recorded = std::move(context_);
}

std::optional<ErrorContext> TakeErrorContext() {
    std::optional<ErrorContext> taken = std::move(recorded);
    // A moved-from optional still holds a value; without the reset the next take would return an
    // emptied context.
    recorded.reset();
    if (!taken && !openScopes.empty()) taken = *openScopes.back();
    return taken;
}

std::string ErrorBoxText(const std::string& what) {
    if (!what.empty()) {
        const char last = what.back();
        if (last == '.' || last == '!' || last == '?') return what;
    }
    return what + ".";
}

}  // namespace ondrel

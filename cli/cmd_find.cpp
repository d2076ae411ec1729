// ondrel-cli find: the paths of the entries whose QL names match a pattern.
#include <optional>
#include <ostream>

#include "cli/cli.h"
#include "cli/json_listing.h"
#include "container/error.h"
#include "container/find.h"
#include "container/path_text.h"

namespace ondrel::cli {

namespace {

// Registers the find subcommand and supplies the action that carries it out. Parsing fills a
// shared Options object and the callback only stores the action; the search happens when that
// action is later run. It opens the container, builds the name pattern, then lets FindEntries walk
// from the root and report through two callbacks, one for matches and one for directories that
// fail. The summary's counts decide which of these three statuses is returned.
constexpr int kFound = 0;
constexpr int kNoneFound = 1;
constexpr int kTrouble = 2;

}  // namespace

void addFindCommand(CLI::App& app, Io io, Action& action) {
    struct Options : ImageArgs {
        bool caseSensitive = false;
        bool json = false;
        std::string pattern;
    };
    // CLI11 keeps references to these fields and the lambdas outlive this function, so the options
    // are shared; each lambda's copy of the pointer keeps them alive.
    auto options = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand(
        "find",
        "Print the paths (as ls -R prints them) of the entries whose whole QL name matches PATTERN. "
        "Exit status, as grep's: 0 something matched, 1 nothing matched, 2 the container cannot be opened "
        "or a directory cannot be listed to its end");
    addImageArgs(*cmd, *options);
    cmd->add_flag("-s,--case-sensitive", options->caseSensitive,
                  "Tell capitals from small letters (by default names compare as QDOS compares them: "
                  "A-Z as a-z, and the QL's accented capitals as their small letters)");
    cmd->add_flag("--json", options->json,
                  "Print one JSON array of the matching entries, each as ls --json lists it (names as stored)");
    cmd->add_option("PATTERN", options->pattern,
                    "Whole QL name, as stored (a subdirectory's entries start with its name and '_'); "
                    "'*' stands for any characters, '?' for one; the escapes of a PATH "
                    "(\\/, \\\\, \\xNN) come first, \\x2A and \\x3F are a literal '*' and '?'")
        ->required()
        ->type_name("");
    cmd->callback([=, &action] {
        action = [=] {
            std::unique_ptr<Medium> medium;
            try {
                medium = openMedium(options->image);
            } catch (const QlwaError& error) {
                // Caught here so that a container that cannot be opened gives status 2, not 1,
                // which would mean that nothing matched.
                printError(io.err, errorText(error));
                return kTrouble;
            }
            const NamePattern pattern =
                NamePattern::Wildcard(options->pattern, options->charset, options->caseSensitive);
            std::optional<JsonListing> json;
            if (options->json) json.emplace(io.out, options->charset, MediumKindName(medium->Kind()));
            FindCallbacks callbacks;
            callbacks.escapedPaths = !options->json;
            callbacks.onMatch = [&](const TreeEntry& t) {
                if (json) {
                    json->add(t);
                } else {
                    io.out << ShownText(t.path, options->charset) << '\n';
                }
            };
            callbacks.onDirectoryError = [&](const TreeEntry& d, const std::exception& error) {
                // Pushes out the matches found so far, so that on a terminal the error appears
                // after them.
                if (!json) io.out.flush();
                // The search starts with an empty path, so a failure in the root itself is shown
                // as ".".
                printError(io.err,
                           (d.path.empty() ? "." : ShownText(d.path, options->charset)) + ": " + errorText(error));
            };
            const FindSummary found = FindEntries(*medium, medium->Root(), "", pattern, callbacks);
            if (json) json->finish();
            // Errors outrank matches: 3 matches and 1 unreadable directory give 2, though the
            // matches were already printed.
            if (found.errors > 0) return kTrouble;
            return found.matches > 0 ? kFound : kNoneFound;
        };
    });
}

}  // namespace ondrel::cli

// ondrel-cli ls: lists a directory of a container, or a whole tree.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <iomanip>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "browser/messages.h"
#include "cli/cli.h"
#include "cli/json_listing.h"
#include "cli/json_text.h"
#include "container/charset.h"
#include "container/error.h"

namespace ondrel::cli {

namespace {

const std::string& typeName(std::uint8_t type) { return MessageText(kEnglish, FileTypeMessage(type)); }

// The last number is the medium's own for the entry (its first cluster on
// QXL.WIN, its file number on a floppy or a cartridge), blank where it has
// none.
void longLine(std::ostream& out, const Medium& medium, const TreeEntry& t, Charset charset) {
    const QdosHeader& e = t.header;
    out << std::setw(3) << int{e.type()} << ' ' << std::left << std::setw(10) << typeName(e.type()) << std::right << ' '
        << std::setw(10) << e.dataLength() << ' ' << std::setw(10) << e.dataSpace() << ' ' << std::setw(5);
    if (const std::optional<std::uint64_t> number = medium.ListedNumber(t.Entry())) {
        out << *number;
    } else {
        out << "";
    }
    out << "  " << ShownText(t.path, charset) << '\n';
}

}  // namespace

void addLsCommand(CLI::App& app, Io io, Action& action) {
    struct Options : ImageArgs {
        bool recursive = false;
        bool longForm = false;
        bool json = false;
        std::string path;
    };
    auto options = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("ls", "List a directory (the root by default)");
    cmd->add_flag("-R,--recursive", options->recursive, "List the whole tree below, depth first in slot order");
    cmd->add_flag("-l,--long", options->longForm, "Show type, data length, data space and first cluster");
    cmd->add_flag("--json", options->json, "Print one JSON array of the listed entries");
    addImageArgs(*cmd, *options);
    cmd->add_option("PATH", options->path, "Directory inside the container, names joined with '/'")->type_name("");
    cmd->callback([=, &action] {
        action = [=] {
            auto medium = openMedium(options->image);
            MediumEntry dir = medium->Root();
            // The listed paths start with the directory's names as stored,
            // which may differ from the typed ones (found in another charset).
            // JSON keeps the names as stored; text joins them escaped.
            std::string prefix;
            if (!ParseTypedPath(options->path).empty()) {
                const FoundEntry start = findTypedEntryOrThrow(*medium, options->path, options->charset);
                prefix = options->json ? start.entry.path : start.escapedPath;
                if (!IsDirectoryEntry(start.entry.header)) throw QlwaError("not a directory: " + options->path);
                dir = start.entry.Entry();
            }
            int status = 0;
            WalkOptions walk;
            walk.recursive = options->recursive;
            walk.escapedPaths = !options->json;
            walk.onDirectoryError = [&](const TreeEntry& d, const std::exception& error) {
                printError(io.err, ShownText(d.path, options->charset) + ": " + errorText(error));
                status = 1;
            };
            // JSON is written as the walk goes; when the walk fails, the
            // array is closed after the entries listed before the error,
            // as the plain listing keeps them too.
            std::optional<JsonListing> json;
            if (options->json) json.emplace(io.out, options->charset, MediumKindName(medium->Kind()));
            try {
                WalkTree(*medium, dir, prefix, walk, [&](const TreeEntry& t) {
                    if (json) {
                        json->add(t);
                    } else if (options->longForm) {
                        longLine(io.out, *medium, t, options->charset);
                    } else {
                        io.out << ShownText(t.path, options->charset) << '\n';
                    }
                });
            } catch (...) {
                if (json) json->finish();
                throw;
            }
            if (json) json->finish();
            return status;
        };
    });
}

}  // namespace ondrel::cli

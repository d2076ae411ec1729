#include "cli/cli.h"

#include <ostream>

#include "browser/messages.h"
#include "browser/version.h"
#include "container/charset.h"
#include "container/error.h"
#include "container/path_text.h"

namespace ondrel::cli {

std::unique_ptr<ByteSource> openImage(const std::string& path) {
    auto source = FileSource::open(path);
    if (!source) throw QlwaError(CurrentMessage(16) + ": " + path);
    return source;
}

std::unique_ptr<Container> openContainer(const std::string& path) { return std::make_unique<Container>(openImage(path)); }

FoundEntry findTypedEntryOrThrow(Container& container, const std::string& path, Charset charset) {
    auto found = FindTypedPath(container, path, charset);
    if (!found) throw QlwaError("no such entry: " + path);
    return std::move(*found);
}

TreeEntry findEntryOrThrow(Container& container, const std::string& path, Charset charset) {
    return findTypedEntryOrThrow(container, path, charset).entry;
}

void printError(std::ostream& err, const std::string& message) {
    err << "ondrel-cli: " << TerminalSafe(message) << "\n";
}

EntryBytes readEntryData(const std::string& image, const std::string& path, Charset charset) {
    auto container = openContainer(image);
    const TreeEntry entry = findEntryOrThrow(*container, path, charset);
    auto file = OpenEntry(container->map(), entry.header);
    EntryBytes out{entry.header, file->ReadAll()};
    out.data.pop_back();  // the closing zero byte
    return out;
}

void addCharsetOption(CLI::App& cmd, Charset& charset) {
    cmd.add_option_function<std::string>(
           "--charset", [&charset](const std::string& name) { charset = CharsetFromName(name).value_or(charset); },
           "Character set of QL names and texts: windows-1252 (byte for byte) or ql (the QL's own accented letters)")
        ->check(CLI::IsMember({"windows-1252", "ql"}))
        ->type_name("CHARSET")
        ->default_str(std::string(CharsetName(charset)));
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    CLI::App app{"Reads QXL.WIN containers (Sinclair QL hard-disk images): lists, reads, finds, checks and extracts their files.",
                 "ondrel-cli"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Show the help of every command");
    app.set_version_flag("--version", VersionLine(), "Print the program's name and version");
    Io io{out, err, errIsTerminal};
    CurrentLanguage = kEnglish;  // every run starts in English, as the explorer does
    Action action;
    addLsCommand(app, io, action);
    addCatCommand(app, io, action);
    addViewCommand(app, io, action);
    addQuillCommand(app, io, action);
    addInfoCommand(app, io, action);
    addExtractCommand(app, io, action);
    addCheckCommand(app, io, action);
    addFindCommand(app, io, action);

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    if (!reversed.empty()) reversed.pop_back();  // the program name
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            app.exit(e, out, err);
            return 0;
        }
        printError(err, e.what());
        err << "usage: ondrel-cli COMMAND [OPTIONS] IMAGE ...  (ondrel-cli --help lists the commands)\n";
        return 2;
    }
    try {
        return action ? action() : 2;
    } catch (const std::exception& e) {
        out.flush();
        printError(err, e.what());
        return 1;
    }
}

}  // namespace ondrel::cli

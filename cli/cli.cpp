#include "cli/cli.h"

#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>

#include "browser/messages.h"
#include "browser/version.h"
#include "container/bilingual_error.h"
#include "container/charset.h"
#include "container/error.h"
#include "container/path_text.h"
#include "container/posix_io.h"
#include "extraction/options.h"
#include "extraction/output_file.h"

namespace ondrel::cli {

namespace {

// The language --lang chose for this run, English without one.
std::uint8_t errorLanguage = kEnglish;

}  // namespace

std::string errorText(const std::exception& error) {
    std::string text = ErrorTextIn(error, errorLanguage);
    // What the system said, after the text.
    const auto* qlwa = dynamic_cast<const QlwaError*>(&error);
    if (qlwa != nullptr && !qlwa->reason().empty()) text += ": " + qlwa->reason();
    return text;
}

std::unique_ptr<ByteSource> openImage(const std::string& path) {
    auto source = FileSource::open(path);
    if (!source) throw QlwaError(CurrentMessageWith(Msg::UnableToOpen, path), SystemErrorText(errno, CurrentLanguage));
    return source;
}

std::unique_ptr<Medium> openMedium(const std::string& path) { return OpenMedium(openImage(path)); }

FoundEntry findTypedEntryOrThrow(Medium& medium, const std::string& path, Charset charset) {
    auto found = FindTypedPath(medium, path, charset);
    if (!found) throw NoSuchEntry(path);
    return std::move(*found);
}

bool namesEntry(Medium& medium, const std::string& text, Charset charset) {
    try {
        return FindTypedPath(medium, text, charset).has_value();
    } catch (const QlwaError&) {
        return false;  // a directory that cannot be listed: the command itself will say so
    }
}

BilingualError NoSuchEntry(const std::string& path) {
    // A backslash that is no escape of a PATH is likely a Windows habit.
    bool strayBackslash = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '\\') continue;
        const char next = i + 1 < path.size() ? path[i + 1] : '\0';
        if (next == '\\' || next == '/') {
            ++i;  // an escape
        } else if (next != 'x') {
            strayBackslash = true;
        }
    }
    if (strayBackslash) {
        return BilingualError::Of(
            {"pas d'entrée {} (les chemins QL s'écrivent avec /)", "no such entry: {} (QL paths use /)"}, path);
    }
    return BilingualError::Of({"pas d'entrée {}", "no such entry: {}"}, path);
}

void refuseDirectory(const TreeEntry& entry, const std::string& path) {
    if (IsDirectoryEntry(entry.header)) {
        throw BilingualError::Of({"{} est un répertoire (utiliser extract -R)", "{} is a directory (use extract -R)"},
                                 path);
    }
}

TreeEntry findEntryOrThrow(Medium& medium, const std::string& path, Charset charset) {
    return findTypedEntryOrThrow(medium, path, charset).entry;
}

void checkOutput(std::ostream& out) {
    if (!out) throw QlwaError(CurrentMessageWith(Msg::ErrorWriting, "standard output"));
}

namespace {

extern "C" void removeTemporariesAndStop(int signal) {
    RemoveOpenTemporaryFiles();
    ::raise(signal);  // the default action again, SA_RESETHAND having restored it
}

volatile std::sig_atomic_t caughtSignal = 0;

// The first signal asks the run to stop between two files; a second one
// ends the program at once, removing the files being written first.
extern "C" void noteSignal(int signal) {
    if (caughtSignal == 0) {
        caughtSignal = signal;
        return;
    }
    RemoveOpenTemporaryFiles();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Handles the signals that end a program: once (SA_RESETHAND) unless again
// is set.
void handleEndingSignals(void (*handler)(int), bool again = false) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART | (again ? 0 : SA_RESETHAND);  // reads and writes go on undisturbed
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(signal, &action, nullptr);
}

}  // namespace

void removeTemporariesOnSignals() { handleEndingSignals(removeTemporariesAndStop); }

void stopOnSignals() { handleEndingSignals(noteSignal, true); }

bool stopRequested() { return caughtSignal != 0; }

void endIfStopped() {
    if (caughtSignal == 0) return;
    ::signal(caughtSignal, SIG_DFL);
    ::raise(caughtSignal);
}

void printError(std::ostream& err, const std::string& message) {
    err << "ondrel-cli: " << TerminalSafe(message) << "\n";
}

namespace {

TreeEntry fileEntry(Medium& medium, const FileArgs& args) {
    TreeEntry entry = findEntryOrThrow(medium, args.path, args.charset);
    refuseDirectory(entry, args.path);
    return entry;
}

}  // namespace

OpenedFile::OpenedFile(const FileArgs& args)
    : medium(openMedium(args.image)), entry(fileEntry(*medium, args)), data(*medium, entry.Entry()) {}

std::uint8_t LanguageFromEnvironment() {
    // The first of these that is set decides, as for the system's messages.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        return std::strncmp(value, "fr", 2) == 0 ? kFrench : kEnglish;
    }
    return kEnglish;
}

const std::vector<std::string>& StyleNames() {
    static const std::vector<std::string> names{"simple", "qlay", "qemul", "qlay+qemul", "simple+qemul"};
    return names;
}

int StyleValue(const std::string& style) {
    static const std::map<std::string, int> values{{"simple", kTagSimple},
                                                   {"qlay", kTagQLay},
                                                   {"qemul", kTagQEmul},
                                                   {"qlay+qemul", kTagQLayAndQEmul},
                                                   {"simple+qemul", kTagSimple | kTagQEmul}};
    return values.at(style);
}

std::string CheckExtension(const std::string& text) {
    if (const auto refused = FirstRefusedExtensionKey(text)) {
        std::string shown;
        appendUtf8(shown, *refused);
        return "the extension may not hold '" + shown + "'";
    }
    if (ExtensionLength(text) > kMaxQEmulExtensionLength) {
        return "the extension holds at most " + std::to_string(kMaxQEmulExtensionLength) + " characters";
    }
    return {};
}

void addStyleOptions(CLI::App& cmd, StyleChoice& choice, const std::string& styleHelp) {
    cmd.add_option("--style", choice.style, styleHelp)->check(CLI::IsMember(StyleNames()))->type_name("STYLE");
    cmd.add_option("--ext", choice.extension, "Extension of Q-emuLator files with a header (default QEM)")
        ->check(CLI::Validator(CheckExtension, ""))
        ->type_name("EXT");
}

ExtractOptions StyleOptions(const StyleChoice& choice) {
    ExtractOptions options;
    options.SetValue(StyleValue(choice.style));
    options.SetQEmulExtension(choice.extension);
    if (options.ExtensionMissing()) throw CLI::ValidationError("--ext", CurrentMessage(Msg::ExtensionMissing));
    return options;
}

void addCharsetOption(CLI::App& cmd, Charset& charset) {
    cmd.add_option_function<std::string>(
           "--charset", [&charset](const std::string& name) { charset = CharsetFromName(name).value_or(charset); },
           "Character set of QL names and texts: windows-1252 (byte for byte) or ql (the QL's own accented letters)")
        ->check(CLI::IsMember({"windows-1252", "ql"}))
        ->type_name("CHARSET")
        ->default_str(std::string(CharsetName(charset)));
}

void addImageArgs(CLI::App& cmd, ImageArgs& args) {
    addCharsetOption(cmd, args.charset);
    cmd.add_option("IMAGE", args.image,
                   "Image file: a QXL.WIN container, a QL floppy or microdrive image, or a QDOS ZIP archive")
        ->required()
        ->type_name("");
}

void addFileArgs(CLI::App& cmd, FileArgs& args, const std::string& pathHelp) {
    addImageArgs(cmd, args);
    cmd.add_option("PATH", args.path, pathHelp)->required()->type_name("");
}

CLI::Option* addLanguageOption(CLI::App& cmd, std::uint8_t& language, const std::string& help) {
    language = LanguageFromEnvironment();
    // A transformer to the language numbers would print the numbers in the
    // help as raw bytes.
    return cmd
        .add_option_function<std::string>(
            "--lang",
            [&language](const std::string& name) {
                language = name == "fr" ? kFrench : kEnglish;
                errorLanguage = language;
            },
            help + " (default: fr where LC_ALL, LC_MESSAGES or LANG, the first one set, starts with fr; else en)")
        ->check(CLI::IsMember({"en", "fr"}))
        ->type_name("LANG");
}

namespace {

// "usage: ondrel-cli NAME [OPTIONS] IMAGE [PATH] ..." for one command, as its
// --help starts.
std::string commandUsage(const CLI::App& command) {
    std::string line = "usage: ondrel-cli " + command.get_name();
    if (!command.get_options([](const CLI::Option* o) { return !o->get_positional(); }).empty()) line += " [OPTIONS]";
    for (const CLI::Option* o : command.get_options([](const CLI::Option* o) { return o->get_positional(); })) {
        const std::string name = o->get_name();
        line += o->get_required() ? " " + name : " [" + name + "]";
    }
    return line + "  (ondrel-cli " + command.get_name() + " --help tells more)\n";
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    CLI::App app{
        "Reads Sinclair QL media (QXL.WIN containers, floppy and microdrive images, QDOS ZIP archives): lists, "
        "reads, finds, checks and extracts their "
        "files.",
        "ondrel-cli"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Show the help of every command");
    app.set_version_flag("--version", VersionLine(), "Print the program's name and version");
    Io io{out, err, errIsTerminal};
    CurrentLanguage = kEnglish;  // every run starts in English, as the explorer does
    errorLanguage = kEnglish;
    Action action;
    addLsCommand(app, io, action);
    addCatCommand(app, io, action);
    addViewCommand(app, io, action);
    addQuillCommand(app, io, action);
    addInfoCommand(app, io, action);
    addExtractCommand(app, io, action);
    addCheckCommand(app, io, action);
    addFindCommand(app, io, action);
    addZipCommand(app, io, action);
    addMountCommands(app, io, action);

    const char* const usage = "usage: ondrel-cli COMMAND [OPTIONS] IMAGE ...  (ondrel-cli --help lists the commands)\n";
    // A first word that names no command is said to be one, not taken for a
    // missing command; an option before the command that the program does
    // not take is named.
    const std::vector<CLI::App*> named =
        args.size() > 1 ? app.get_subcommands([&](const CLI::App* c) { return c->check_name(args[1]); })
                        : std::vector<CLI::App*>{};
    if (args.size() > 1 && !args[1].empty() && named.empty()) {
        const bool option = args[1][0] == '-';
        if (!option || (args[1] != "-h" && args[1] != "--help" && args[1] != "--help-all" && args[1] != "--version")) {
            printError(err, (option ? "unknown option: " : "unknown command: ") + args[1]);
            err << usage;
            return 2;
        }
    }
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
        err << (named.empty() ? std::string(usage) : commandUsage(*named.front()));
        return 2;
    }
    // A command that speaks French (--lang) does so by default where the
    // environment asks for it, its errors too.
    for (const CLI::App* command : app.get_subcommands()) {
        const CLI::Option* lang = command->get_option_no_throw("--lang");
        if (lang != nullptr && lang->count() == 0) errorLanguage = LanguageFromEnvironment();
    }
    int status = 2;
    try {
        status = action ? action() : 2;
    } catch (const CLI::ParseError& e) {
        // A usage error only the container could show (zip IMAGE PATH
        // without OUT).
        out.flush();
        printError(err, e.what());
        err << (named.empty() ? std::string(usage) : commandUsage(*named.front()));
        return 2;
    } catch (const std::exception& e) {
        out.flush();
        printError(err, errorText(e));
        return 1;
    }
    // What the command wrote must have reached standard output; find and
    // check give 1 a meaning of their own, so their trouble is 2.
    try {
        out.flush();
        checkOutput(out);
    } catch (const std::exception& e) {
        printError(err, e.what());
        const std::string command = app.get_subcommands().empty() ? "" : app.get_subcommands().front()->get_name();
        return command == "find" || command == "check" ? 2 : 1;
    }
    return status;
}

}  // namespace ondrel::cli

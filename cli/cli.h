// ondrel-cli: the command-line face of the core. Every command writes to the
// streams it is given, so the tests run it in-process.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "container/bilingual.h"
#include "container/bilingual_error.h"
#include "container/charset.h"
#include "container/container.h"
#include "container/entry_data.h"
#include "container/medium.h"
#include "container/path_text.h"
#include "extraction/options.h"

namespace ondrel::cli {

struct Io {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;  // err reaches a person: progress may be shown there
};

// What a command does once its arguments are parsed; returns the exit status.
using Action = std::function<int()>;

// Runs the tool on args (args[0] is the program name). Exit status: 0 done,
// 1 an error of the system (printed as "ondrel-cli: TEXT"), 2 a usage error.
// errIsTerminal: err is a terminal (extract -R then shows its progress).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal = false);

// Opens an image file read-only: the file's bytes, or message 16 followed
// by ": " and the path when it cannot be opened.
std::unique_ptr<ByteSource> openImage(const std::string& path);
// Opens the medium an image file holds (any medium, recognised by its
// content), read-only.
std::unique_ptr<Medium> openMedium(const std::string& path);

// The entry a typed PATH names (see FindTypedPath: escapes, a leading '/',
// each name tried in charset, Windows-1252 and as typed); raises "no such
// entry: PATH" when there is none.
FoundEntry findTypedEntryOrThrow(Medium& medium, const std::string& path, Charset charset);
TreeEntry findEntryOrThrow(Medium& medium, const std::string& path, Charset charset = Charset::Windows1252);
// Whether text names an entry of medium (false where a directory on the way
// cannot be listed): the last argument that should have been OUT or TARGET.
bool namesEntry(Medium& medium, const std::string& text, Charset charset);
// "no such entry: PATH", with the hint "(QL paths use /)" when PATH holds a
// backslash that is no escape.
BilingualError NoSuchEntry(const std::string& path);
// Raises "PATH is a directory (use extract -R)" for a directory entry: the
// commands on one file take no directory.
void refuseDirectory(const TreeEntry& entry, const std::string& path);

// Raises message 14 with "standard output" once out has failed to take a
// write (a full disk behind a redirection), so a command does not go on.
void checkOutput(std::ostream& out);

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT first remove the
// temporary files of the files being written (RemoveOpenTemporaryFiles),
// then end the program as they would have. The commands that write files
// call it; mount leaves the signals to FUSE.
void removeTemporariesOnSignals();

// For a command that stops cleanly by itself (zip): from now on the first
// SIGINT, SIGTERM, SIGHUP or SIGQUIT is only noted (a second one removes
// the files being written, RemoveOpenTemporaryFiles, and ends the
// program at once); stopRequested() tells that one came, and
// endIfStopped() then ends the program by it, as it would have ended.
void stopOnSignals();
bool stopRequested();
void endIfStopped();

// The text of an error in the language --lang chose (English without one):
// what the command line prints of it.
std::string errorText(const std::exception& error);

// Prints "ondrel-cli: MESSAGE" on err, the message made terminal-safe.
void printError(std::ostream& err, const std::string& message);

// Adds --charset (ql or windows-1252) to a command; charset holds the
// default and takes the choice.
void addCharsetOption(CLI::App& cmd, Charset& charset);

// What every command that reads a container is given: the container file
// (IMAGE, its first argument) and the character set of the names and texts.
struct ImageArgs {
    Charset charset = Charset::Windows1252;
    std::string image;
};
// Adds --charset (at this place among the command's options; args.charset
// holds the default) and IMAGE, required.
void addImageArgs(CLI::App& cmd, ImageArgs& args);

// What a command on one file of a container is given: the image and the
// file's PATH, names joined with '/'.
struct FileArgs : ImageArgs {
    std::string path;
};
// Adds --charset and IMAGE as addImageArgs does, then PATH (described by
// pathHelp), required. OpenedFile refuses a directory.
void addFileArgs(CLI::App& cmd, FileArgs& args, const std::string& pathHelp);

// The file that FileArgs name, found by its path, with the medium open and
// the file's data to read.
struct OpenedFile {
    explicit OpenedFile(const FileArgs& args);
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    std::unique_ptr<Medium> medium;
    TreeEntry entry;
    EntryData data;
};

// The language the environment asks for: French when the first of LC_ALL,
// LC_MESSAGES and LANG that is set starts with "fr", else English.
std::uint8_t LanguageFromEnvironment();

// Adds --lang, en or fr: language takes kEnglish or kFrench, by default
// LanguageFromEnvironment(). The option is taken as text, so that the help
// lists the two names.
CLI::Option* addLanguageOption(CLI::App& cmd, std::uint8_t& language, const std::string& help);

// The extraction styles as --style names them (simple, qlay, qemul,
// qlay+qemul, simple+qemul), and the option value of each.
const std::vector<std::string>& StyleNames();
int StyleValue(const std::string& style);
// Why a Q-emuLator extension is refused (for --ext), or nothing.
std::string CheckExtension(const std::string& text);
// A --style and an --ext, as a command that writes files as extraction
// does takes them.
struct StyleChoice {
    std::string style = "simple";
    std::string extension = kDefaultQEmulExtension;
};
// Adds --style (one of StyleNames, described by styleHelp) and --ext (a
// Q-emuLator extension).
void addStyleOptions(CLI::App& cmd, StyleChoice& choice, const std::string& styleHelp);
// The extraction options a --style and an --ext give; an extension missing
// where the style needs one is a usage error of --ext (message 36).
ExtractOptions StyleOptions(const StyleChoice& choice);

// Each command adds its subcommand to app and sets action when chosen.
void addLsCommand(CLI::App& app, Io io, Action& action);
void addCatCommand(CLI::App& app, Io io, Action& action);
void addViewCommand(CLI::App& app, Io io, Action& action);
void addQuillCommand(CLI::App& app, Io io, Action& action);
void addInfoCommand(CLI::App& app, Io io, Action& action);
void addExtractCommand(CLI::App& app, Io io, Action& action);
void addCheckCommand(CLI::App& app, Io io, Action& action);
void addFindCommand(CLI::App& app, Io io, Action& action);
void addZipCommand(CLI::App& app, Io io, Action& action);
void addMountCommands(CLI::App& app, Io io, Action& action);

}  // namespace ondrel::cli

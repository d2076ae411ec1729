// ondrel-cli extract: writes a file of a container to the PC in the chosen
// styles, or with -R a whole directory tree into a folder.
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>

#include "browser/messages.h"
#include "cli/cli.h"
#include "container/charset.h"
#include "container/entry_data.h"
#include "container/error.h"
#include "container/path_text.h"
#include "extraction/export_file.h"
#include "extraction/options.h"
#include "extraction/output_file.h"
#include "extraction/pc_names.h"
#include "extraction/tree_export.h"

namespace ondrel::cli {

namespace {

// The progress line is rewritten at most this often (and after the last file).
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// How much of a tree extraction is said: progress on a terminal (or when
// asked for), the summary unless quiet; errors always.
struct Verbosity {
    bool progress = false;
    bool quiet = false;
};

// An existing folder as the target of one file: the file goes into it under
// its PC name, as the tree extraction names it (so never as the folder's
// qlay.dir when a record goes there).
std::string targetInFolder(const std::string& target, const QdosHeader& entry, const ExtractOptions& options,
                           Charset charset) {
    // A link to a folder is no folder here: OutputFile refuses it.
    std::error_code ec;
    if (std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::directory) return target;
    std::string path = target;
    if (path.empty() || !IsFolderSeparator(path.back())) path.push_back('/');
    return path + FolderNamer(options, charset).Take(entry);
}

int extractTree(Io io, Medium& medium, const std::string& path, ExtractOptions& options, const std::string& folder,
                Charset charset, Verbosity verbosity, bool noClobber) {
    MediumEntry dir = medium.Root();
    if (!ParseTypedPath(path).empty()) {
        const TreeEntry start = findEntryOrThrow(medium, path, charset);
        if (!IsDirectoryEntry(start.header)) throw QlwaError("not a directory: " + path);
        dir = start.Entry();
    }
    // One line, rewritten in place; an error ends it first.
    bool lineShown = false;
    TreeExportCallbacks callbacks;
    callbacks.keepExisting = noClobber;
    callbacks.onError = [&](const std::string& entry, const std::string& message) {
        if (lineShown) io.err << '\n';
        lineShown = false;
        printError(io.err, entry + ": " + message);
    };
    std::chrono::steady_clock::time_point shownAt;
    if (verbosity.progress) {
        callbacks.progress = [&](const TreeExportProgress& p) {
            const auto now = std::chrono::steady_clock::now();
            if (p.done < p.total && lineShown && now - shownAt < kProgressInterval) return true;
            shownAt = now;
            io.err << "\rextracting: " << p.done << "/" << p.total << " files, " << p.bytesDone << "/" << p.bytesTotal
                   << " bytes" << std::flush;
            lineShown = true;
            return true;
        };
    }
    const TreeExportSummary s = ExportTree(medium, dir, options, folder, callbacks, charset);
    if (lineShown) io.err << '\n';
    if (!verbosity.quiet) {
        io.out << "extracted " << Counted(kEnglish, s.files, kFileNoun) << " (" << Counted(kEnglish, s.bytes, kByteNoun)
               << ") in " << Counted(kEnglish, s.folders, kFolderNoun) << " into " << folder << ", "
               << Counted(kEnglish, s.errors, kErrorNoun) << "\n";
    }
    return s.errors == 0 ? 0 : 1;
}

}  // namespace

void addExtractCommand(CLI::App& app, Io io, Action& action) {
    struct Options : ImageArgs {
        bool recursive = false;
        StyleChoice style;
        std::string path;
        std::string target;
        bool progress = false;
        bool quiet = false;
        bool noClobber = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand(
        "extract",
        "Write a file to the PC in the chosen styles (with -R: a whole tree, the root by default, into FOLDER); "
        "existing files are replaced unless -n is given");
    cmd->add_flag("-R,--recursive", options->recursive,
                  "Extract the directory PATH (the root when left out) and everything below it into FOLDER");
    addStyleOptions(*cmd, options->style,
                    "simple: the bare data; qlay: also a qlay.dir record; qemul: the Q-emuLator file; "
                    "qlay+qemul: all three; simple+qemul: bare data and Q-emuLator file (default simple)");
    cmd->add_flag("--progress", options->progress,
                  "With -R: show the files and bytes done on standard error even when it is not a terminal");
    cmd->add_flag("-q,--quiet", options->quiet, "With -R: no progress and no summary, only the errors");
    cmd->add_flag("-n,--no-clobber", options->noClobber,
                  "Never replace an existing file: such a file is left as it is and named as an error (exit 1)");
    addImageArgs(*cmd, *options);
    cmd->add_option("PATH", options->path,
                    "File inside the container, names joined with '/' (with -R: a directory, or left out for the root)")
        ->type_name("");
    cmd->add_option("TARGET", options->target,
                    "PC file to write, or an existing PC folder to write it into under its PC name "
                    "(with -R: the PC folder, made when missing); an existing file is replaced")
        ->required()
        ->type_name("");
    // IMAGE TARGET: TARGET is the last argument, PATH left out (with -R only).
    cmd->positionals_at_end();
    cmd->callback([=, &action] {
        // One file: PATH and TARGET both; the one given is taken for TARGET.
        if (options->path.empty() && !options->recursive) throw CLI::RequiredError("TARGET");
        ExtractOptions extract = StyleOptions(options->style);
        action = [=]() mutable {
            removeTemporariesOnSignals();
            auto medium = openMedium(options->image);
            // -R IMAGE ENTRY is a FOLDER forgotten, not a folder named like the entry.
            if (options->recursive && options->path.empty() && namesEntry(*medium, options->target, options->charset)) {
                throw CLI::RequiredError("TARGET is required: " + options->target + " is an entry of " +
                                             options->image + " (a folder of that name: ./" + options->target + ")",
                                         CLI::ExitCodes::RequiredError);
            }
            if (options->recursive) {
                Verbosity verbosity;
                verbosity.quiet = options->quiet;
                verbosity.progress = !options->quiet && (options->progress || io.errIsTerminal);
                return extractTree(io, *medium, options->path, extract, options->target, options->charset, verbosity,
                                   options->noClobber);
            }
            const TreeEntry entry = findEntryOrThrow(*medium, options->path, options->charset);
            refuseDirectory(entry, options->path);
            EntryData data(*medium, entry.Entry());
            const std::string target = targetInFolder(options->target, entry.header, extract, options->charset);
            if (!options->noClobber) {
                ExportFile(extract, target, entry.header, data);
                return 0;
            }
            const TargetParts parts = SplitTargetPath(target);
            const OutputFolder folder = OutputFolder::Open(parts.folder, false);
            WriteRules rules;
            rules.replace = false;
            rules.refuseSpecial = false;
            ExportFile(extract, folder, parts.name, entry.header, data, nullptr, rules);
            return 0;
        };
    });
}

}  // namespace ondrel::cli

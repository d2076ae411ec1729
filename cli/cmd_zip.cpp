// ondrel-cli zip: writes a file, or a directory tree (the root by default),
// into a ZIP archive whose entries keep their QDOS headers.
#include <ostream>

#include "cli/cli.h"
#include "container/error.h"
#include "extraction/zip_export.h"

namespace ondrel::cli {

void addZipCommand(CLI::App& app, Io io, Action& action) {
    struct Options : ImageArgs {
        bool store = false;
        bool normal = false;
        bool best = false;
        std::string path;
        std::string out;
    };
    auto options = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand(
        "zip",
        "Write a file, or a directory and everything below it (the root by default), into a ZIP archive "
        "whose entries keep their QDOS headers");
    CLI::Option* store = cmd->add_flag("-0", options->store, "Store the files without compressing them");
    CLI::Option* normal = cmd->add_flag("-6", options->normal, "Deflate at level 6 (the default)");
    CLI::Option* best = cmd->add_flag("-9", options->best, "Deflate at level 9, the smallest archive");
    store->excludes(normal, best);
    normal->excludes(best);
    addImageArgs(*cmd, *options);
    cmd->add_option("PATH", options->path,
                    "File or directory inside the container, names joined with '/' (left out for the root)");
    cmd->add_option("OUT", options->out, "The ZIP archive to write, replaced only once complete");
    cmd->callback([=, &action] {
        if (options->out.empty()) {
            if (options->path.empty()) throw CLI::RequiredError("OUT");
            options->out = options->path;  // IMAGE OUT.zip: the root
            options->path.clear();
        }
        action = [=] {
            // An interrupt stops the run between two files, which removes
            // the archive being written, and then ends the program; a
            // second one removes it and ends the program at once.
            stopOnSignals();
            ZipOptions zip;
            zip.level = options->store ? 0 : options->best ? 9 : 6;
            zip.charset = options->charset;
            auto medium = openMedium(options->image);
            TreeExportCallbacks callbacks;
            callbacks.onError = [&](const std::string& entry, const std::string& message) {
                printError(io.err, entry + ": " + message);
            };
            callbacks.progress = [](const TreeExportProgress&) { return !stopRequested(); };
            TreeExportSummary s;
            if (options->path.empty()) {
                s = ZipTree(*medium, medium->Root(), options->out, zip, callbacks);
            } else {
                const TreeEntry start = findEntryOrThrow(*medium, options->path, options->charset);
                if (IsDirectoryEntry(start.header)) {
                    s = ZipTree(*medium, start.Entry(), options->out, zip, callbacks);
                } else {
                    s = ZipFile(*medium, start.Entry(), options->path, options->out, zip, callbacks);
                }
            }
            endIfStopped();
            io.out << "zipped " << Counted(kEnglish, s.files, kFileNoun) << " ("
                   << Counted(kEnglish, s.bytes, kByteNoun) << ") from " << Counted(kEnglish, s.folders, kFolderNoun)
                   << " into " << options->out << ", " << Counted(kEnglish, s.errors, kErrorNoun) << "\n";
            return s.errors == 0 ? 0 : 1;
        };
    });
}

}  // namespace ondrel::cli

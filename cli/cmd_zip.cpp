// ondrel-cli zip: writes a file, or a directory tree (the root by default),
// into a ZIP archive whose entries keep their QDOS headers.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <vector>

#include "browser/messages.h"
#include "cli/cli.h"
#include "container/error.h"
#include "container/path_text.h"
#include "container/posix_io.h"
#include "extraction/zip_export.h"

namespace ondrel::cli {

namespace {

namespace fs = std::filesystem;

// The progress line is rewritten at most this often (and after the last file).
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// A folder of its own under the system's temporary folder, removed with
// everything in it: where the archive for standard output is written first
// (libzip writes a file it can seek in).
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "ondrel-zip-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw QlwaError(CurrentMessageWith(Msg::UnableToWrite, pattern), SystemErrorText(errno, CurrentLanguage));
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Copies the finished archive to standard output.
void copyOut(const fs::path& archive, std::ostream& out) {
    std::ifstream in(archive, std::ios::binary);
    if (!in)
        throw QlwaError(CurrentMessageWith(Msg::UnableToOpen, archive.string()),
                        SystemErrorText(errno, CurrentLanguage));
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        out.write(buffer.data(), in.gcount());
        checkOutput(out);
    }
}

}  // namespace

void addZipCommand(CLI::App& app, Io io, Action& action) {
    struct Options : ImageArgs {
        bool store = false;
        bool normal = false;
        bool best = false;
        bool progress = false;
        bool quiet = false;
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
    cmd->add_flag("--progress", options->progress,
                  "Show the files and bytes done on standard error even when it is not a terminal");
    cmd->add_flag("-q,--quiet", options->quiet, "No progress and no summary, only the errors");
    addImageArgs(*cmd, *options);
    cmd->add_option("PATH", options->path,
                    "File or directory inside the container, names joined with '/' (left out for the root)")
        ->type_name("");
    cmd->add_option("OUT", options->out,
                    "The ZIP archive to write, replaced only once complete; - writes it to standard output")
        ->required()
        ->type_name("");
    // IMAGE OUT: OUT is the last argument, PATH left out.
    cmd->positionals_at_end();
    cmd->callback([=, &action] {
        action = [=] {
            // An interrupt stops the run between two files, which removes
            // the archive being written, and then ends the program; a
            // second one removes it and ends the program at once.
            stopOnSignals();
            ZipOptions zip;
            zip.level = options->store ? 0 : options->best ? 9 : 6;
            zip.charset = options->charset;
            auto medium = openMedium(options->image);
            // IMAGE ENTRY is an OUT forgotten, not an archive named like the entry.
            if (options->path.empty() && namesEntry(*medium, options->out, options->charset)) {
                throw CLI::RequiredError("OUT is required: " + options->out + " is an entry of " + options->image +
                                             " (an archive of that name: ./" + options->out + ")",
                                         CLI::ExitCodes::RequiredError);
            }
            const bool toOutput = options->out == "-";
            std::optional<ScratchFolder> scratch;
            std::string out = options->out;
            if (toOutput) {
                scratch.emplace();
                out = (scratch->path() / "out.zip").string();
            }
            const bool showProgress = !options->quiet && (options->progress || io.errIsTerminal);
            bool lineShown = false;
            std::chrono::steady_clock::time_point shownAt;
            TreeExportCallbacks callbacks;
            callbacks.onError = [&](const std::string& entry, const std::string& message) {
                if (lineShown) io.err << '\n';
                lineShown = false;
                printError(io.err, entry + ": " + message);
            };
            callbacks.progress = [&](const TreeExportProgress& p) {
                if (showProgress) {
                    const auto now = std::chrono::steady_clock::now();
                    if (p.done >= p.total || !lineShown || now - shownAt >= kProgressInterval) {
                        shownAt = now;
                        io.err << "\rzipping: " << p.done << "/" << p.total << " files, " << p.bytesDone << "/"
                               << p.bytesTotal << " bytes" << std::flush;
                        lineShown = true;
                    }
                }
                return !stopRequested();
            };
            TreeExportSummary s;
            if (options->path.empty()) {
                s = ZipTree(*medium, medium->Root(), out, zip, callbacks);
            } else {
                const TreeEntry start = findEntryOrThrow(*medium, options->path, options->charset);
                if (IsDirectoryEntry(start.header)) {
                    s = ZipTree(*medium, start.Entry(), out, zip, callbacks);
                } else {
                    s = ZipFile(*medium, start.Entry(), options->path, out, zip, callbacks);
                }
            }
            if (lineShown) io.err << '\n';
            if (stopRequested()) {
                scratch.reset();
                endIfStopped();
            }
            if (toOutput) copyOut(out, io.out);
            if (!options->quiet) {
                // With the archive on standard output, the summary goes beside it.
                (toOutput ? io.err : io.out)
                    << "zipped " << Counted(kEnglish, s.files, kFileNoun) << " ("
                    << Counted(kEnglish, s.bytes, kByteNoun) << ") from " << Counted(kEnglish, s.folders, kFolderNoun)
                    << " into " << (toOutput ? "standard output" : options->out) << ", "
                    << Counted(kEnglish, s.errors, kErrorNoun) << "\n";
            }
            return s.errors == 0 ? 0 : 1;
        };
    });
}

}  // namespace ondrel::cli

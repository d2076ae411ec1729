// ondrel-cli extract: writes a file of a container to the PC in the chosen
// styles, or with -R a whole directory tree into a folder.
#include <map>
#include <ostream>

#include "browser/messages.h"
#include "cli/cli.h"
#include "container/charset.h"
#include "container/entry_data.h"
#include "container/error.h"
#include "extraction/export_file.h"
#include "extraction/options.h"
#include "extraction/tree_export.h"

namespace ondrel::cli {

namespace {

// Trees of more files than this show their progress on standard error.
constexpr std::size_t kFewFiles = 10;
// Progress lines for a tree: one each time another twentieth is done.
constexpr std::size_t kProgressSteps = 20;

int extractTree(Io io, Container& container, const std::string& path, ExtractOptions& options,
                const std::string& folder, Charset charset) {
    std::unique_ptr<TQlwaCachedFile> owned;
    TQlwaDirectory* dir = &container.root();
    if (!path.empty()) {
        const TreeEntry start = findEntryOrThrow(container, path, charset);
        if (!IsDirectoryEntry(start.header)) throw QlwaError("not a directory: " + path);
        owned = OpenEntry(container.map(), start.header);
        dir = static_cast<TQlwaDirectory*>(owned.get());
    }
    TreeExportCallbacks callbacks;
    callbacks.onError = [&](const std::string& entry, const std::string& message) {
        io.err << "ondrel-cli: " << entry << ": " << message << "\n";
    };
    std::size_t shownStep = 0;
    callbacks.progress = [&](const TreeExportProgress& p) {
        if (p.total <= kFewFiles) return true;
        const std::size_t step = p.done * kProgressSteps / p.total;
        if (step != shownStep) {
            shownStep = step;
            io.err << "extracting: " << p.done << "/" << p.total << " files\n";
        }
        return true;
    };
    const TreeExportSummary s = ExportTree(container.map(), *dir, options, folder, callbacks, charset);
    io.out << "extracted " << counted(s.files, "file", "files") << " (" << counted(s.bytes, "byte", "bytes")
           << ") in " << counted(s.folders, "folder", "folders") << " into " << folder << ", "
           << counted(s.errors, "error", "errors") << "\n";
    return s.errors == 0 ? 0 : 1;
}

}  // namespace

void addExtractCommand(CLI::App& app, Io io, Action& action) {
    struct Options {
        bool recursive = false;
        std::string style = "simple";
        std::string extension = kDefaultQEmulExtension;
        Charset charset = Charset::Windows1252;
        std::string image;
        std::string path;
        std::string target;
    };
    auto options = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand(
        "extract", "Write a file to the PC in the chosen styles (with -R: a whole tree, the root by default, into FOLDER)");
    cmd->add_flag("-R,--recursive", options->recursive,
                  "Extract the directory PATH (the root when left out) and everything below it into FOLDER");
    cmd->add_option("--style", options->style,
                    "simple: the bare data; qlay: also a qlay.dir record; qemul: the Q-emuLator file; "
                    "qlay+qemul: all three; simple+qemul: bare data and Q-emuLator file (default simple)")
        ->check(CLI::IsMember(StyleNames()));
    cmd->add_option("--ext", options->extension, "Extension of Q-emuLator files with a header (default QEM)")
        ->check(CLI::Validator(CheckExtension, "EXT"));
    addCharsetOption(*cmd, options->charset);
    cmd->add_option("IMAGE", options->image, "QXL.WIN container file")->required();
    cmd->add_option("PATH", options->path,
                    "File inside the container, names joined with '/' (with -R: a directory, or left out for the root)")
        ->required();
    cmd->add_option("TARGET", options->target, "PC file to write (with -R: the PC folder, made when missing)");
    cmd->callback([=, &action] {
        if (options->target.empty()) {
            if (!options->recursive) throw CLI::RequiredError("TARGET");
            options->target = options->path;  // -R IMAGE FOLDER: the root
            options->path.clear();
        }
        ExtractOptions extract;
        extract.SetValue(StyleValue(options->style));
        extract.SetQEmulExtension(options->extension);
        if (extract.ExtensionMissing()) throw CLI::ValidationError("--ext", CurrentMessage(36));
        action = [=]() mutable {
            auto container = openContainer(options->image);
            if (options->recursive) return extractTree(io, *container, options->path, extract, options->target,
                                                          options->charset);
            const TreeEntry entry = findEntryOrThrow(*container, options->path, options->charset);
            EntryData data(container->map(), entry.header);
            ExportFile(extract, options->target, entry.header, data);
            return 0;
        };
    });
}

}  // namespace ondrel::cli

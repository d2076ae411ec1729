// "Extract folder..." in the explorer: the tree below a container or
// directory node written into a PC folder by the same ExportTree as the
// command line's extract -R, and the texts the explorer shows about it and
// about "Extract to ZIP...", which runs under the same progress box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/node_object.h"
#include "container/charset.h"
#include "extraction/options.h"
#include "extraction/tree_export.h"

namespace ondrel {

// An entry that could not be written, as the engine reported it.
struct EntryFailure {
    std::string path;  // as TreeExportProgress names it
    std::string message;
};

struct FolderExtractResult {
    TreeExportSummary summary;
    std::size_t handled = 0;           // files handled, written or failed, when the export ended
    std::size_t total = 0;             // files in the tree
    std::vector<EntryFailure> errors;  // in the order met
};

// Callbacks that fill result as an export goes: the counts from each
// progress step (then handed to progress, which stops the export by
// returning false) and each error; onExisting is handed on.
TreeExportCallbacks ResultCallbacks(FolderExtractResult& result,
                                    const std::function<bool(const TreeExportProgress&)>& progress,
                                    ExistingPolicy onExisting = {});

// Extracts everything below node (a container or a directory; message 19
// for a file) into folder with options. progress sees each file handled and
// stops the export by returning false: the files written so far stay, and
// no file is cut short. charset gives the PC names and the paths reported;
// onExisting decides about the names that exist in folder already.
FolderExtractResult ExtractNodeTree(const TQlwaTreeViewNodeObject& node, ExtractOptions& options,
                                    const std::string& folder,
                                    const std::function<bool(const TreeExportProgress&)>& progress, Charset charset,
                                    ExistingPolicy onExisting = {});

// Where a tree goes: into a PC folder, or into a ZIP archive.
enum class TreeOutput { Folder, Zip };

// The summary in language (French or English; English otherwise): a line
// saying where a stopped export stopped, the counts, then the errors, one
// line each, but for a message met for more than kShownFailures + 1
// entries, which takes one line with the number of entries, the paths of
// the first kShownFailures and the number of the others. folder (the folder
// or the archive) is shown as given (UTF-8).
inline constexpr std::size_t kShownFailures = 3;
std::vector<std::string> FolderExtractSummary(const FolderExtractResult& result, const std::string& folder,
                                              std::uint8_t language, TreeOutput output = TreeOutput::Folder);
// The same with every error on a line of its own, "path: message": the
// whole report, as saved.
std::vector<std::string> FolderExtractFullReport(const FolderExtractResult& result, const std::string& folder,
                                                 std::uint8_t language, TreeOutput output = TreeOutput::Folder);
// Whether the summary leaves some errors out of its lines.
bool SummaryGroupsErrors(const FolderExtractResult& result);

// Where a run stands, for the progress box: "12 of 50 files, 1.2 of 30.0 MB"
// (megabytes of a million bytes, one decimal; the files alone when the
// bytes are not counted).
std::string ProgressCountsText(std::uint8_t language, const TreeExportProgress& progress);

struct FolderExtractCaptions {
    std::string chooseFolder;  // the folder dialog's caption
    std::string progress;      // the progress box's caption
    std::string cancel;        // its button
    std::string summary;       // the caption of the information window listing errors
};
// The texts of one output; chooseFolder is empty for an archive, whose
// name comes from the save dialog.
FolderExtractCaptions FolderExtractTexts(std::uint8_t language, TreeOutput output = TreeOutput::Folder);

// The question asked about a name that exists, and its answers.
struct ReplaceTexts {
    std::string caption;
    std::string question;  // names the path
    std::string replace;
    std::string skip;
    std::string cancel;
    std::string applyToAll;  // empty for an archive: there is only the one
};
ReplaceTexts ReplacePromptTexts(std::uint8_t language, const std::string& path, TreeOutput output);

// The answers to the replace question over one run: ask is asked about each
// name that exists until an answer comes with "Apply to all", which then
// stands for the names after it.
class ReplacePolicy {
public:
    struct Choice {
        ExistingAnswer answer = ExistingAnswer::Cancel;
        bool applyToAll = false;
    };
    explicit ReplacePolicy(std::function<Choice(const std::string& pcPath)> ask) : ask_(std::move(ask)) {}

    ExistingAnswer operator()(const std::string& pcPath);
    // Whether the run ended on a Cancel.
    bool Cancelled() const { return cancelled_; }
    std::size_t Asked() const { return asked_; }

private:
    std::function<Choice(const std::string&)> ask_;
    std::optional<ExistingAnswer> forAll_;
    std::size_t asked_ = 0;
    bool cancelled_ = false;
};

}  // namespace ondrel

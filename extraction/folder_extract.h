// "Extract folder..." in the explorer: the tree below a container or
// directory node written into a PC folder by the same ExportTree as the
// command line's extract -R, and the texts the explorer shows about it and
// about "Extract to ZIP...", which runs under the same progress box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "browser/node_object.h"
#include "container/charset.h"
#include "extraction/options.h"
#include "extraction/tree_export.h"

namespace ondrel {

struct FolderExtractResult {
    TreeExportSummary summary;
    std::size_t handled = 0;          // files handled, written or failed, when the export ended
    std::size_t total = 0;            // files in the tree
    std::vector<std::string> errors;  // "path: message", in the order met
};

// Callbacks that fill result as an export goes: the counts from each
// progress step (then handed to progress, which stops the export by
// returning false) and each error as "path: message".
TreeExportCallbacks ResultCallbacks(FolderExtractResult& result,
                                    const std::function<bool(const TreeExportProgress&)>& progress);

// Extracts everything below node (a container or a directory; message 19
// for a file) into folder with options. progress sees each file handled and
// stops the export by returning false: the files written so far stay, and
// no file is cut short. charset gives the PC names and the paths reported.
FolderExtractResult ExtractNodeTree(const TQlwaTreeViewNodeObject& node, ExtractOptions& options,
                                    const std::string& folder,
                                    const std::function<bool(const TreeExportProgress&)>& progress, Charset charset);

// Where a tree goes: into a PC folder, or into a ZIP archive.
enum class TreeOutput { Folder, Zip };

// The summary in language (French or English; English otherwise): a line
// saying where a stopped export stopped, the counts, then the errors.
// folder (the folder or the archive) is shown as given (UTF-8).
std::vector<std::string> FolderExtractSummary(const FolderExtractResult& result, const std::string& folder,
                                              std::uint8_t language, TreeOutput output = TreeOutput::Folder);

struct FolderExtractCaptions {
    std::string chooseFolder;  // the folder dialog's caption
    std::string progress;      // the progress box's caption
    std::string cancel;        // its button
    std::string summary;       // the caption of the information window listing errors
};
// The texts of one output; chooseFolder is empty for an archive, whose
// name comes from the save dialog.
FolderExtractCaptions FolderExtractTexts(std::uint8_t language, TreeOutput output = TreeOutput::Folder);

}  // namespace ondrel

// Extraction of a whole directory tree into a PC folder: one PC folder per
// QL directory, each file written by ExportFile, so qlay.dir records land in
// the folder of each file. PC names are made safe and unique, and nothing is
// ever written outside the folder, whatever names the container holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "container/charset.h"
#include "container/directory.h"
#include "container/medium.h"
#include "extraction/options.h"
#include "extraction/pc_names.h"
#include "extraction/tree_plan.h"

namespace ondrel {

struct TreeExportProgress {
    std::size_t done = 0;          // files handled so far, extracted or failed
    std::size_t total = 0;         // files in the tree
    std::string path;              // the file just handled: as TreePlan::QlPath gives it (as ls and find print it)
    std::uint64_t bytesDone = 0;   // data bytes written so far (0 when not counted)
    std::uint64_t bytesTotal = 0;  // data bytes of all the files in the tree (0 when not counted)
};

// What a run does with a name it is about to write that exists already.
enum class ExistingAnswer { Replace, Skip, Cancel };
// Asked with the PC path that exists; unset, a run replaces what it meets.
using ExistingPolicy = std::function<ExistingAnswer(const std::string& pcPath)>;

struct TreeExportCallbacks {
    // After each file; returning false stops the export.
    std::function<bool(const TreeExportProgress&)> progress;
    // A file or directory that could not be extracted (path as in
    // TreeExportProgress); the export goes on with the next one.
    std::function<void(const std::string& path, const std::string& message)> onError;
    // A file about to be written whose name (or its Q-emuLator file's) exists
    // in the folder already, or an archive that exists: Replace writes over
    // it, Skip leaves it (and the file is counted as skipped), Cancel ends
    // the run there, as a stop does.
    ExistingPolicy onExisting;
    // Between two pieces of a file's data where stopping leaves nothing
    // behind (the ZIP export, whose archive is then not renamed into place):
    // returning false stops the run there. Unset, or elsewhere, a run stops
    // between two files only.
    std::function<bool()> keepGoing;
    // A file whose PC name exists already in its folder is kept as it is and
    // reported as an error naming it (extract -n); by default it is replaced.
    bool keepExisting = false;
};

struct TreeExportSummary {
    std::size_t files = 0;    // files written
    std::size_t folders = 0;  // PC folders made for QL directories
    std::uint64_t bytes = 0;  // data bytes of the files written
    std::size_t errors = 0;
    std::size_t skipped = 0;  // files (or the archive) left as they were found, by onExisting
    bool cancelled = false;
};

// Where a file's data start on its medium (its handle: on QXL.WIN its first
// cluster): two files of one run with the same start share their data.
inline std::uint64_t DataStart(const MediumEntry& entry) { return entry.ref; }

// The files of a plan whose data start where an earlier file's data do (by
// index, each to the index of the first such file): a run writes the first
// one and refuses the others, so one chain named by many entries is written
// once. Files without data are never shared.
std::unordered_map<std::size_t, std::size_t> SharedDataFiles(const TreePlan& plan);
// The refusal of a file that shares its data with the file at otherQlPath.
std::string SharedDataRefusal(const std::string& otherQlPath);

// Extracts everything below dir into folder (made when missing; a folder
// that cannot be made raises message 13), under the PC paths PlanTree gives
// (FolderNamer's names: entries whose names would meet in one folder get a
// numeric suffix "~2", "~3", ...). A file of length 64 is written empty
// without reading its chain. Every folder is opened once from its parent's
// descriptor, never through a link (a symbolic link in its place is refused
// with message 14 and its subtree skipped), and every file is created
// relative to its folder (OutputFile): nothing lands outside folder even
// when the folders change while the tree is written. A link, FIFO, device or
// socket at a file's name is refused in the same way. Files and folders take
// their QL update date as modification time (a date of 0 leaves the time of
// writing). A file that shares its data with an earlier one is refused
// (SharedDataFiles). A full disk is reported once and ends the run. charset
// decides the PC names (and the paths given to the callbacks).
TreeExportSummary ExportTree(Medium& medium, const MediumEntry& dir, ExtractOptions& options, const std::string& folder,
                             const TreeExportCallbacks& callbacks = {}, Charset charset = Charset::Windows1252);

}  // namespace ondrel

// Extraction of a whole directory tree into a PC folder: one PC folder per
// QL directory, each file written by ExportFile, so qlay.dir records land in
// the folder of each file. PC names are made safe and unique, and nothing is
// ever written outside the folder, whatever names the container holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "container/charset.h"
#include "container/directory.h"
#include "container/medium.h"
#include "extraction/options.h"
#include "extraction/pc_names.h"

namespace ondrel {

struct TreeExportProgress {
    std::size_t done = 0;          // files handled so far, extracted or failed
    std::size_t total = 0;         // files in the tree
    std::string path;              // the file just handled: as TreePlan::QlPath gives it (as ls and find print it)
    std::uint64_t bytesDone = 0;   // data bytes written so far (0 when not counted)
    std::uint64_t bytesTotal = 0;  // data bytes of all the files in the tree (0 when not counted)
};

struct TreeExportCallbacks {
    // After each file; returning false stops the export.
    std::function<bool(const TreeExportProgress&)> progress;
    // A file or directory that could not be extracted (path as in
    // TreeExportProgress); the export goes on with the next one.
    std::function<void(const std::string& path, const std::string& message)> onError;
};

struct TreeExportSummary {
    std::size_t files = 0;    // files written
    std::size_t folders = 0;  // PC folders made for QL directories
    std::uint64_t bytes = 0;  // data bytes of the files written
    std::size_t errors = 0;
    bool cancelled = false;
};

// Extracts everything below dir into folder (made when missing; a folder
// that cannot be made raises message 13), under the PC paths PlanTree gives
// (FolderNamer's names: entries whose names would meet in one folder get a
// numeric suffix "~2", "~3", ...). A file of length 64 is written empty
// without reading its chain. A path that is a symbolic link is never
// written through. charset decides the PC names (and the paths given to the
// callbacks).
TreeExportSummary ExportTree(Medium& medium, const MediumEntry& dir, ExtractOptions& options, const std::string& folder,
                             const TreeExportCallbacks& callbacks = {}, Charset charset = Charset::Windows1252);

}  // namespace ondrel

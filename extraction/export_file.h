// The extraction engine: writes one QL file to the PC in the styles the
// options select. The container is never written; output files are written
// byte for byte, replacing any file of the same name without a question
// unless the WriteRules say otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "browser/messages.h"
#include "container/directory.h"
#include "container/entry_data.h"
#include "extraction/options.h"
#include "extraction/output_file.h"

namespace ondrel {

// The folder separator of target paths: '/' on POSIX systems, '\' or '/'
// on Windows.
bool IsFolderSeparator(char c);

// A target path cut after its last folder separator: folder (empty, or
// ending with the separator) and name (all of the path when it has none).
struct TargetParts {
    std::string folder;
    std::string name;
};
TargetParts SplitTargetPath(const std::string& targetPath);

// The files one export writes, in the order it writes them.
struct ExportPlan {
    bool bareFile = false;      // the data under the target path
    bool qemulFile = false;     // the Q-emuLator file
    bool qemulHeader = false;   // the Q-emuLator file carries the 30-byte header
    std::string qemulName;      // the target path, or it followed by "." and the extension
    bool qlayRecord = false;    // a record in the folder's qlay.dir
    std::string qlayDirectory;  // the folder followed by "qlay.dir"
    std::string recordName;     // the name recorded there
};
// What ExportFile writes for these options (they are taken as valid).
ExportPlan PlanExport(const ExtractOptions& options, const std::string& targetPath, const QdosHeader& header);

// Raises message m in the current language, followed by ": " and the file
// name.
[[noreturn]] void RaiseFileError(Msg m, const std::string& fileName);
// The same with the system's reason for the failed call, systemError (an
// errno value): its text, or for a missing folder on the way to fileName,
// that folder.
[[noreturn]] void RaiseFileError(Msg m, const std::string& fileName, int systemError);

class QLayDirectories;

// The bytes of data of the file whose directory entry is header: its
// length less the 64 bytes of the header, 0 for a shorter length.
inline std::uint64_t DataBytes(const QdosHeader& header) { return header.length() < 64 ? 0 : header.length() - 64; }

// Writes the file whose directory entry is header and whose data are the
// header.length() - 64 bytes at data, in this order: the bare file, the
// Q-emuLator file, the qlay.dir record. Invalid options are reset and raise
// message 37 before anything is written; an output that cannot be created
// raises message 13, a failed write or a symbolic link at an output's path
// message 14, a full qlay.dir message 35, each with the file's name. Each
// data file is written whole or not at all (OutputFile): files written
// before an error stay, and the file whose writing failed keeps its earlier
// contents. A header length under 64 counts as no data. With directories,
// the qlay.dir is taken from there (read once for many exports) instead of
// being read afresh.
void ExportFile(ExtractOptions& options, const std::string& targetPath, const QdosHeader& header,
                const std::uint8_t* data, QLayDirectories* directories = nullptr);

// The data of one export: passes them to the sink, in order, once; raises
// the errors of reading them.
using DataFeed = std::function<void(const DataSink& sink)>;
// The same export with the data streamed from feed through every output at
// once, so they are read a single time and never held whole. The outputs
// and their errors come as above, in the same order: the Q-emuLator file
// is only made when the bare file was, an error of its own is raised once
// the bare file is complete, and a read error leaves no new file.
void ExportFile(ExtractOptions& options, const std::string& targetPath, const QdosHeader& header, const DataFeed& feed,
                QLayDirectories* directories = nullptr);
// The same export of a file's data in its container. A damaged chain
// raises its error (that of ReadAll) before anything is written, as when
// the data are read whole first.
void ExportFile(ExtractOptions& options, const std::string& targetPath, const QdosHeader& header, EntryData& data,
                QLayDirectories* directories = nullptr);

// The same export into an open folder under name (one component): each
// output is named relative to the folder's descriptor, with rules for what
// is found at each name (OutputFile), and the qlay.dir comes from
// directories when given. The paths of the functions above open the target's folder as the user
// gave it and export through this one, a device or FIFO at the target being
// written in place.
void ExportFile(ExtractOptions& options, const OutputFolder& folder, const std::string& name, const QdosHeader& header,
                const DataFeed& feed, QLayDirectories* directories, const WriteRules& rules);
void ExportFile(ExtractOptions& options, const OutputFolder& folder, const std::string& name, const QdosHeader& header,
                EntryData& data, QLayDirectories* directories, const WriteRules& rules);

}  // namespace ondrel

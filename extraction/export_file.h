// The extraction engine: writes one QL file to the PC in the styles the
// options select. The container is never written; output files are written
// byte for byte, replacing any file of the same name without a question.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "container/directory.h"
#include "extraction/options.h"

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
    bool bareFile = false;  // the data under the target path
    bool qemulFile = false;  // the Q-emuLator file
    bool qemulHeader = false;  // the Q-emuLator file carries the 30-byte header
    std::string qemulName;  // the target path, or it followed by "." and the extension
    bool qlayRecord = false;  // a record in the folder's qlay.dir
    std::string qlayDirectory;  // the folder followed by "qlay.dir"
    std::string recordName;  // the name recorded there
};
// What ExportFile writes for these options (they are taken as valid).
ExportPlan PlanExport(const ExtractOptions& options, const std::string& targetPath, const QdosHeader& header);

// Raises catalogue message number in the current language, followed by ": "
// and the file name.
[[noreturn]] void RaiseFileError(std::uint8_t number, const std::string& fileName);

// Writes bytes to a file opened afresh under path, replacing any file of
// that name: message 13 when it cannot be opened, 14 when writing fails,
// each with the path. What was written before a failure stays.
void WriteWholeFile(const std::string& path, std::string_view bytes);

// Writes the file whose directory entry is header and whose data are the
// header.length() - 64 bytes at data, in this order: the bare file, the
// Q-emuLator file, the qlay.dir record. Invalid options are reset and raise
// message 37 before anything is written; an output that cannot be opened
// raises message 13, a failed write message 14, a full qlay.dir message 35,
// each with the file's name. Files written before an error stay. A header
// length under 64 counts as no data.
void ExportFile(ExtractOptions& options, const std::string& targetPath, const QdosHeader& header,
                const std::uint8_t* data);

}  // namespace ondrel

// ZIP archives that keep QDOS headers: a directory tree or one file of a
// container written into one archive through libzip. Entries carry the
// folder tree and PC names of the tree extraction (so unzipping on a PC gives
// the tree that extraction writes), each file's QDOS header in the SMS/QDOS
// extra field, the QDOS host number, and the QL update date. File data is
// read in bounded pieces while the archive is written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "container/charset.h"
#include "container/directory.h"
#include "container/medium.h"
#include "extraction/tree_export.h"
#include "extraction/tree_plan.h"

namespace ondrel {

// The SMS/QDOS extra field: its header ID and the size of its data.
inline constexpr std::uint16_t kQdosExtraFieldId = 0xFB4A;
inline constexpr std::size_t kQdosExtraFieldSize = 72;
// "Version made by" of QDOS and SMSQ, as Info-ZIP numbers the host.
inline constexpr std::uint8_t kQdosHostSystem = 12;

// The data of the SMS/QDOS extra field for the file whose directory entry
// is entry: "QDOS02", two zero bytes, then the 64-byte QDOS header with its
// length field holding the data length (the entry's length less 64, 0 when
// shorter) and every other byte as stored, the name field among them.
std::array<std::uint8_t, kQdosExtraFieldSize> QdosExtraField(const QdosHeader& entry);

// A QL date (seconds since 1961-01-01, UTC) as Unix time.
std::int64_t QlDateToUnixTime(std::uint32_t qlDate);

struct ZipOptions {
    int level = 6;                           // 0 stores; 1 to 9 deflate at that level
    Charset charset = Charset::Windows1252;  // of the entry names and the paths reported
};

// Writes the tree below dir into the archive out: a directory entry
// ("name/") per QL directory and a file entry per file, named as the tree
// extraction with the simple style names them. A file that cannot be read is
// reported through callbacks.onError and left out; progress comes after each
// file and stops the run by returning false, which leaves no archive.
//
// The archive is written beside out under a temporary name and renamed over
// out only once complete: a failure leaves out as it was. A symbolic link at
// out is refused with message 14; an archive that cannot be made raises
// message 13, a failed write message 14, each followed by ": " and out.
// An archive already at out is put to callbacks.onExisting, when set, before
// anything is read: only Replace goes on.
TreeExportSummary ZipTree(Medium& medium, const MediumEntry& dir, const std::string& out, const ZipOptions& options,
                          const TreeExportCallbacks& callbacks = {});

// Writes one file, whose directory entry is entry, into the archive out
// under its PC name; qlPath names it in messages. A file that cannot be read
// raises its error and writes nothing. Otherwise as ZipTree.
TreeExportSummary ZipFile(Medium& medium, const MediumEntry& entry, const std::string& qlPath, const std::string& out,
                          const ZipOptions& options, const TreeExportCallbacks& callbacks = {});

}  // namespace ondrel

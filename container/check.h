// A read-only integrity check of a container, as careful as a file-system
// checker: the header's fields, the map area, every chain reachable from the
// root (its length against its clusters, loops, links out of range, clusters
// shared by two owners), the directories' records, the free chain against
// the header's free count, and the clusters that belong to nothing. It never
// writes, and its time and memory are bounded by the container's size
// whatever its links say: every cluster is claimed by one owner at most, each
// chain stops where it meets a claimed cluster, and only directory clusters
// are read, each once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "container/charset.h"
#include "container/source.h"

namespace ondrel {

// The media the system reads (container/medium.h): a check report names the
// one it checked.
enum class MediumKind : std::uint8_t { QxlWin, Floppy, Microdrive, Zip };

// The units a medium's check counts, which its summary line names: the
// clusters of a QXL.WIN container, the blocks of a floppy, the sectors of a
// microdrive cartridge, the entries of an archive.
enum class CheckUnits : std::uint8_t { Clusters, Blocks, Sectors, Entries };

// Error: data cannot be read safely. Warning: something is odd and no known
// tool writes it. Note: a harmless deviation that known tools write (a
// container with notes only is sound).
enum class Severity { Note, Warning, Error };

// What a finding says: one of the check's forms, each written in English and
// in French (container/check_text.cpp), with the finding's values in it.
enum class CheckForm : std::uint8_t {
    HeaderCut,            // the file holds {bytes} of the 64-byte header
    MediumNameTooLong,    // medium name length {n} is over 20
    Interleave,           // interleave is {n}, not 0
    SectorsPerTrackHigh,  // sectors per track word {n} has its top bit set
    HeadsHigh,            // heads word {n} has its top bit set
    CylindersHigh,        // cylinders word {n} has its top bit set
    NoSectorsPerCluster,  // sectors per cluster is 0
    NoClusters,           // the cluster count is 0
    MapTooSmall,          // the map's {sectors} hold fewer entries than the {clusters} ({sectors} needed)
    MapUnusualSize,       // the map takes {sectors} where {clusters} need {n}
    MapCountSwapped,      // the number of maps reads 256: ...
    MapCount,             // the number of maps is {n}, not 1
    FileCutClusters,      // the file holds {bytes} where {clusters} of {n} bytes need {n}: clusters {n} to {n} ...
    FileCutCluster,       // the file holds {bytes} where {clusters} of {n} bytes need {n}: cluster {n} ...
    MapCut,               // the file ends inside the map: the entries of clusters {n} to {n} are missing
    MapChainLeaves,       // the map chain leaves the map's run of clusters at cluster {n}, linking to {n}
    MapChainMissing,      // cluster 0 links to nothing: the {clusters} of the map have no chain, ...
    MapChainQxltool,      // the map chain takes {n} clusters where the map needs {n}, as qxltool writes it
    MapChainLength,       // the map chain takes {n} clusters where the map needs {n}
    FirstPastEnd,         // the first cluster {n} is past the last cluster, {n}
    LinkPastEnd,          // a link to cluster {n} is past the last cluster, {n}{link}
    Loop,                 // the chain loops back to cluster {n}{link}
    EntersMap,            // the chain enters the map area at cluster {n}{link}
    SharedWithRoot,       // cluster {n}{link} is also in the root directory
    SharedWithFreeChain,  // cluster {n}{link} is also in the free chain
    SharedWithPath,       // cluster {n}{link} is also in (otherPath follows)
    PastFileEnd,          // cluster {n} lies past the end of the container file
    ChainShort,           // the length {n} needs {clusters}, the chain has {n}
    ChainLong,            // the chain has {clusters} where the length {n} needs {n}
    DirectoryLength,      // the directory length {n} is not a whole number of 64-byte records
    NoName,               // slot {n}: an entry of length {n} has no name
    NameTooLong,          // the name length {n} is over 36
    LengthBelowHeader,    // the length {n} is below 64, the size of the header
    SameName,             // another entry of this directory has the same name
    NoPrefix,             // the name does not start with its directory's name and '_'
    EmptyWithoutCluster,  // an empty file with no cluster (first cluster 0), as qxltool writes it
    FirstClusterZero,     // the first cluster is 0, which holds the header and the map
    FreeChainEmpty,       // the header counts {free clusters} but the free chain is empty
    FreeCount,            // the header counts {free clusters}, the free chain holds {n}
    OneLost,              // 1 cluster belongs to no file, directory or free chain: {ranges}
    Lost,                 // {n} clusters belong to no file, directory or free chain: {ranges}
    NestedTooDeep,        // directories nested too deep
    // QL floppy images.
    FloppyImageCut,          // the image holds {bytes} where its geometry needs {bytes}
    FloppyTableReplaced,     // the sector table is no permutation: the standard one is used
    FloppyTotalSectors,      // the total sectors field is {n}, the geometry gives {n}
    FloppyFreeSectors,       // the free sectors field is {n}, the map's free and erased blocks make {n}
    FloppyStrayMapMark,      // block {n} is marked as map outside the map's leading blocks
    FloppyUnknownFile,       // block {n} belongs to file number {text}, which means nothing
    FloppyClaimedTwice,      // block {n} of file {text} is claimed by medium blocks {n} and {n}
    FloppyClaimedTwiceTool,  // the same, for a level-2 directory, as a common floppy tool writes it
    FloppyRootBytePart,      // the byte part of the directory's end, {n}, is not below the sector size {n}
    FloppyFileNumberWord,    // the file number word {n} gives no file number from 001 to F7F
    FloppyFileNumberTwice,   // file number {text} is also the number of (otherPath follows)
    FloppyFileNumberStale,   // the file number word is {n}, not 0 or {n}
    // Both floppy and microdrive images.
    BlockMissing,    // the length {n} needs {blocks}, and block {n} is not in the map
    BlockPastImage,  // block {n} of the file is medium block {n}, past the end of the image
    ExtraBlocks,     // the map holds {blocks} past the {blocks} the length {n} needs
    LostBlocks,      // {blocks} belong to file numbers no entry owns: {ranges}
    // Microdrive images.
    MdvSlotUnformatted,  // slot {n} is not formatted (header flag {n}): it is skipped
    MdvSectorTwice,      // sector {n} is in slots {n} and {n}: slot {n} is read
    MdvHeaderChecksum,   // slot {n}: the sector header's checksum is {n}, its bytes give {n}
    MdvBlockChecksum,    // slot {n}: the block header's checksum is {n}, its bytes give {n}
    MdvDataChecksum,     // slot {n} (sector {n}): the data checksum is {n}, the data give {n}
    MdvSectorAbsent,     // the map gives sector {n} to block {n} of file {n}, no slot holds it
    MdvBlockHeader,      // sector {n}'s block header says file {n} block {n}, the map file {n} block {n}
    MdvClaimedTwice,     // block {n} of file {n} is claimed by sectors {n} and {n}
    MdvStaleCopy,        // the header copy in the file's first block differs from its entry
    // What stops a floppy or microdrive image from opening (the check's
    // only finding then).
    FloppyHeaderCut,      // the file holds {n} of the 96 bytes of its header
    FloppyBadGeometry,    // damaged header: {n} sectors per track, {n} per cylinder, {n} cylinders, {n} per block
    FloppyBadTable,       // the header's sector table is not a permutation of a cylinder's sectors
    FloppyMapCut,         // the image ends inside the map (block {n})
    FloppyMapTooSmall,    // the map of {n} blocks needs {n} bytes, its leading blocks hold only {n}
    MdvCut,               // the file holds {n} bytes, cut short of the {n} of a cartridge image
    MdvSize,              // the file holds {n} bytes, not the {n} of a cartridge image
    MdvNoMap,             // no slot holds sector 0, the map
    MdvNotAMap,           // sector 0 is not a map (its entry 0 is {n}/{n})
    MdvNoDirectory,       // the directory's first block is missing
    ZipEmptyName,         // the entry's name is empty once '/' and '.' are taken out: it is left out
    ZipBackslash,         // the entry name holds '\\', which a ZIP archive does not take for a folder separator
    ZipAbsolute,          // the entry name starts with '/': it is taken from the archive's root
    ZipDotDot,            // the entry name holds a ".." component, kept as a name
    ZipFieldUnknown,      // the SMS/QDOS field of {n} bytes is of no known form: the entry is a data file
    ZipFieldsDiffer,      // the SMS/QDOS fields of the local header and of the central directory differ
    ZipLengthDiffers,     // the QDOS header gives a data length of {n} where the entry holds {bytes}
    ZipNameDiffers,       // the archive names the entry {text}
    ZipFolderData,        // a folder entry holds {bytes} of data
    ZipLocalMissing,      // the entry's local header is missing or damaged
    ZipEncrypted,         // the entry is encrypted and cannot be read
    ZipMethod,            // the entry is compressed by method {n}: only stored and deflated data can be read
    ZipCrc,               // the data does not match its CRC
    ZipUnreadable,        // the data cannot be read: {text}
    ZipNoEndRecord,       // the end of central directory record is missing (is the archive cut short?)
    ZipZip64Damaged,      // the ZIP64 end of central directory record is damaged
    ZipSeveralDisks,      // archives split over several disks are not supported
    ZipDirectoryPastEnd,  // the central directory runs past the end of the file
    ZipRecordDamaged,     // central directory record {n} is damaged
    ZipTooManyEntries,    // {n} entries are more than can be read
};

// A value in a finding, written in each language: a number, a count with its
// noun, a text the same in both (cluster ranges), or the cluster a link comes
// from (nothing when there is none).
struct CheckValue {
    enum class Kind : std::uint8_t { Number, Sectors, Clusters, Bytes, FreeClusters, Text, LinkedFrom, NoLink, Blocks };
    Kind kind = Kind::Number;
    std::uint64_t number = 0;
    std::string text;
};

struct CheckFinding {
    Severity severity = Severity::Error;
    CheckForm form = CheckForm::NestedTooDeep;
    // The values the form names, in its order.
    std::vector<CheckValue> values;
    // Where: an entry's path (names from the root, escaped as EscapedName
    // does, joined with '/'; bytes as stored otherwise) when placeIsPath, else a fixed label: "header", "container
    // file", "map", "root directory", "free chain" or "clusters".
    std::string place;
    bool placeIsPath = false;
    // The path (escaped as place) of the other owner of a shared cluster,
    // which ends the finding's line; empty otherwise. The text itself is
    // written from form and values (FindingText, container/check_text.h).
    std::string otherPath;
    // The clusters concerned, in the order the text names them (for lost
    // clusters: every one of them).
    std::vector<std::uint16_t> clusters;
};

struct CheckReport {
    // The medium checked, and the units its figures below count (an
    // archive's are entries and folders only: the unit figures stay 0).
    MediumKind medium = MediumKind::QxlWin;
    CheckUnits units = CheckUnits::Clusters;
    std::vector<CheckFinding> findings;
    // False when the header stopped the check or the check was cancelled:
    // the cluster figures below are then incomplete.
    bool complete = false;
    bool cancelled = false;
    // The figures in the medium's units (clusters on QXL.WIN).
    std::uint32_t clusters = 0;     // the header's cluster count
    std::uint32_t clusterSize = 0;  // bytes
    std::uint32_t mapClusters = 0;
    std::uint32_t usedClusters = 0;  // in the chains of the root and of the entries
    std::uint32_t chains = 0;        // root, files and directories that own clusters
    std::uint32_t freeClusters = 0;  // in the free chain
    std::uint32_t lostClusters = 0;  // owned by nothing
    std::size_t directories = 0;     // directories listed, the root included
    std::size_t entries = 0;         // used entries met

    std::size_t count(Severity severity) const;
    // No error and no warning (notes allowed), and the check went through.
    bool sound() const;
};

struct CheckProgress {
    std::size_t directories = 0;  // directories listed so far
    std::size_t entries = 0;      // used entries met so far
};

struct CheckCallbacks {
    // After each directory; returning false stops the check (the report is
    // then marked cancelled and incomplete).
    std::function<bool(const CheckProgress&)> progress;
};

// Checks the container held by source. Raises "Not a QXL.WIN-formatted file
// !" when the source does not start with the identifier QLWA; every other
// fault is a finding.
CheckReport CheckContainer(ByteSource& source, const CheckCallbacks& callbacks = {});

// "error: PLACE: TEXT", "warning: ..." or "note: ...", paths shown in charset.
std::string FindingLine(const CheckFinding& finding, Charset charset);
// The verdict, the counts of findings and the cluster accounting, e.g.
// "sound: 0 errors, 0 warnings, 1 note; 2048 clusters of 512 bytes: 9 map,
// 27 in 10 chains, 2012 free, 0 lost".
std::string CheckSummaryLine(const CheckReport& report);
// One line per finding, then the summary line: the report as the command
// line and the information window show it.
std::vector<std::string> CheckReportLines(const CheckReport& report, Charset charset);

}  // namespace ondrel

// One QL medium behind one small interface: a QXL.WIN container, a QL floppy
// image, a microdrive cartridge image or a ZIP archive with QDOS headers.
// Everything above the medium readers (the tree, the reports, the viewer,
// every extraction, the ZIP export, the mount, find, the check and the web
// page) reaches entries only through it, and none of them asks which medium
// it has: the kind is for the words and icons a face shows.
//
// A reader follows three steps: a bid on the first bytes of a source
// (recognition by content, never by name), the root and directory listings
// (each entry a QDOS header and the reader's own handle for it), and the
// data of an entry, streamed in bounded pieces or read in ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "container/bilingual.h"
#include "container/check.h"
#include "container/directory.h"
#include "container/source.h"

namespace ondrel {

class WalkBounds;

// Pieces of a file's data, in order, each at most kStreamChunk bytes.
using DataSink = std::function<void(const std::uint8_t* data, std::size_t size)>;
inline constexpr std::size_t kStreamChunk = std::size_t{1} << 20;

// "qxlwin", "floppy", "microdrive", "zip": the medium field of the command
// line's JSON and the key of a face's icon.
const char* MediumKindName(MediumKind kind);

// An entry as its medium lists it: the 64-byte QDOS header the directory
// (or the archive) gives for it, and the reader's handle for its data and,
// for a directory, its listing. The handle means something only to the
// medium that made it: the first cluster on QXL.WIN, the file number on a
// floppy or microdrive, the entry index of an archive. A walk enters a
// directory once per handle.
struct MediumEntry {
    QdosHeader header;
    std::uint64_t ref = 0;
};

// The listing of one directory, slot by slot. Slots are read in order;
// Entry of a free slot gives an entry for which IsEmptyEntry holds.
class DirectoryCursor {
public:
    virtual ~DirectoryCursor() = default;
    // How many slots the listing reads (bounded by what the directory's
    // length and the medium can hold).
    virtual std::uint32_t Slots() const = 0;
    // The entry of slot i, 0 <= i < Slots(), for i increasing. Raises the
    // medium's error (a read that fails, a chain that revisits a unit the
    // walk's bounds already saw) with the entries before it still valid.
    virtual MediumEntry Entry(std::uint32_t slot) = 0;
    // After the last slot: raises the error for a directory whose length
    // the medium cannot hold, if reading its slots did not fail first.
    virtual void Finish() = 0;
};

// The data (L - 64 bytes) of one file.
class EntryReader {
public:
    virtual ~EntryReader() = default;
    virtual std::uint64_t Size() const = 0;
    // All the data, in order, in pieces of at most kStreamChunk bytes;
    // raises the medium's error where the data cannot be read, once the
    // pieces before it have been delivered. Errors the sink raises pass on.
    virtual void Stream(const DataSink& sink) = 0;
    // Raises the error Stream would raise, reading as little as it can.
    virtual void Check() = 0;
    // Up to n bytes from data offset `offset` into out; returns how many
    // (fewer only at the end of the data).
    virtual std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) = 0;
};

// One line of a medium's information report: a label in both languages and
// its value as text. A value that is a QL text (a medium name, in QL bytes as
// stored) has qlText set: a face shows it in the charset the user chose.
// gapBefore sets the fact apart from the ones before it (a blank line in the
// report).
struct MediumFact {
    Bilingual label;
    std::string value;
    bool qlText = false;
    bool gapBefore = false;
};

// The medium's size in its allocation units (clusters, sectors, ...), for a
// file system's statistics (the mount's statfs).
struct MediumSpace {
    std::uint32_t unitSize = 512;
    std::uint64_t units = 0;
    std::uint64_t freeUnits = 0;
};

class Medium {
public:
    virtual ~Medium() = default;
    virtual MediumKind Kind() const = 0;
    // The root directory as an entry (type 255, no name).
    virtual MediumEntry Root() = 0;
    // A listing of dir (an entry this medium listed, or Root()). With
    // bounds, every directory unit read is claimed through them, so a
    // directory chain that loops or runs into another directory raises
    // "directory chain revisits a cluster" where it does.
    virtual std::unique_ptr<DirectoryCursor> OpenDirectory(const MediumEntry& dir, WalkBounds* bounds) = 0;
    // The data of file (an entry this medium listed). Reads nothing yet.
    virtual std::unique_ptr<EntryReader> OpenData(const MediumEntry& file) = 0;
    // What the medium's own header holds, for the information report.
    virtual std::vector<MediumFact> Facts() const = 0;
    // The integrity check of the whole medium; every fault is a finding.
    virtual CheckReport Check(const CheckCallbacks& callbacks) = 0;
    virtual ByteSource& Source() = 0;
    // The medium's size and free space. By default: the source's size in
    // 512-byte sectors, none free.
    virtual MediumSpace Space();
    // The number a long listing shows for an entry, where the medium gives
    // its entries one: by default the handle (the first cluster on QXL.WIN,
    // the file number on a floppy or a cartridge); an archive's entries
    // have none.
    virtual std::optional<std::uint64_t> ListedNumber(const MediumEntry& entry) const { return entry.ref; }
};

// Opens the medium a source holds, recognised by its content. Raises "Not a
// QXL.WIN-formatted file !" when it is none of the media; a truncated or
// damaged medium of a known kind raises an error that names the kind and
// what is wrong.
std::unique_ptr<Medium> OpenMedium(std::unique_ptr<ByteSource> source);

// The integrity check of the medium a source holds, recognised by its
// content as OpenMedium recognises it but without opening it, so that a
// medium whose own header is damaged is checked too: every fault is a
// finding. Raises "Not a QXL.WIN-formatted file !" when the source is none
// of the media.
struct MediumCheck {
    MediumKind kind = MediumKind::QxlWin;
    CheckReport report;
};
MediumCheck CheckMedium(ByteSource& source, const CheckCallbacks& callbacks = {});

}  // namespace ondrel

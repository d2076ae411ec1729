// The QXL.WIN reader behind the medium interface: a container's map, its
// directories and its files' data through TQlwaMap, TQlwaDirectory and
// TQlwaCachedFile. An entry's handle (MediumEntry::ref) is its first
// cluster; the root is the header's root cluster and length.
#pragma once

#include <memory>
#include <vector>

#include "container/cached_file.h"
#include "container/directory.h"
#include "container/medium.h"
#include "container/qlwa_map.h"

namespace ondrel {

class QxlMedium : public Medium {
public:
    // Reads and checks the 64-byte header (TQlwaMap); reads nothing else.
    explicit QxlMedium(std::unique_ptr<ByteSource> source);
    ~QxlMedium() override;

    MediumKind Kind() const override { return MediumKind::QxlWin; }
    MediumEntry Root() override;
    std::unique_ptr<DirectoryCursor> OpenDirectory(const MediumEntry& dir, WalkBounds* bounds) override;
    std::unique_ptr<EntryReader> OpenData(const MediumEntry& file) override;
    std::vector<MediumFact> Facts() const override;
    CheckReport Check(const CheckCallbacks& callbacks) override;
    ByteSource& Source() override { return map_->source(); }
    MediumSpace Space() override;

    // The reader's own parts, for its tests and its benchmarks.
    TQlwaMap& map() { return *map_; }
    const TQlwaHeader& header() const { return map_->Header(); }
    TQlwaDirectory& root() { return *root_; }

private:
    std::unique_ptr<TQlwaMap> map_;
    std::unique_ptr<TQlwaDirectory> root_;
};

// A file object over a QXL.WIN entry: a TQlwaDirectory for type 255, else a
// plain TQlwaCachedFile (the reader's own parts, for its tests).
std::unique_ptr<TQlwaCachedFile> OpenEntry(TQlwaMap& map, const QdosHeader& entry);

// The entry of a QXL.WIN directory record: its header and its first cluster.
MediumEntry QxlEntry(const QdosHeader& header);

// The data of the file a QXL.WIN entry names, read through the container's
// map (which it does not own). A file of length 64 or less has none: nothing
// is read and its chain is never touched.
class QxlEntryReader : public EntryReader {
public:
    // Reads nothing.
    QxlEntryReader(TQlwaMap& map, const QdosHeader& entry);

    std::uint64_t Size() const override;
    // One read per run of consecutive clusters (a run longer than
    // kStreamChunk in reads of at most kStreamChunk), through one reused
    // buffer; the errors TQlwaCachedFile::ReadAll raises, at the same point.
    void Stream(const DataSink& sink) override;
    // Reads nothing but the map.
    void Check() override;
    // Reads only the clusters that hold the bytes.
    std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) override;

private:
    TQlwaMap& map_;
    TQlwaCachedFile file_;
    std::vector<std::uint8_t> buffer_;  // Stream's pieces, kept between calls
};

}  // namespace ondrel

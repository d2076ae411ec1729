// The data of the file a directory entry names, read in bounded pieces or
// in ranges, without holding the whole file in memory. The one answer to
// "the bytes of this entry" for every reader: a file of length 64 or less
// has no data, and its chain is never touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "container/cached_file.h"
#include "container/directory.h"
#include "container/medium.h"
#include "container/qlwa_map.h"

namespace ondrel {

// Data held in memory passed to a sink the same way: in order, in pieces of
// at most kStreamChunk bytes (none for no data).
void StreamBytes(const std::uint8_t* data, std::size_t size, const DataSink& sink);

// The data (L - 64 bytes) of the file a directory entry names. A file of
// length 64 or less has none: nothing is read and its chain is never
// touched. Not thread-safe: it reads through the map and its caches.
class EntryData {
public:
    // Reads nothing.
    EntryData(TQlwaMap& map, const QdosHeader& entry);
    EntryData(const EntryData&) = delete;
    EntryData& operator=(const EntryData&) = delete;

    std::uint64_t Size() const;
    // All the data through one reused buffer, one read per run of
    // consecutive clusters (a run longer than kStreamChunk in reads of at
    // most kStreamChunk); raises the errors ReadAll raises, at the same
    // point, once the pieces before it have been delivered. Errors the sink
    // raises pass on; the sink is not called again after one.
    void Stream(const DataSink& sink);
    // Raises the error Stream would raise, reading nothing but the map: after
    // it, only a failing read of the container file can stop Stream.
    void Check();
    // Up to n bytes from data offset `offset` into out; returns how many
    // (fewer only at the end of the data); reads only the clusters that
    // hold them.
    std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n);
    // The whole data followed by one zero byte, as TQlwaCachedFile::ReadAll.
    std::vector<std::uint8_t> ReadAll();

private:
    TQlwaMap& map_;
    TQlwaCachedFile file_;
    std::vector<std::uint8_t> buffer_;  // Stream's pieces, kept between calls
};

}  // namespace ondrel

// The data of the file an entry names, read in bounded pieces or in ranges,
// without holding the whole file in memory: the one answer to "the bytes of
// this entry" for every reader above the media, whatever the medium. A file
// of length 64 or less has no data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "container/medium.h"

namespace ondrel {

// Data held in memory passed to a sink the same way: in order, in pieces of
// at most kStreamChunk bytes (none for no data).
void StreamBytes(const std::uint8_t* data, std::size_t size, const DataSink& sink);

// The data (L - 64 bytes) of a file its medium listed, through the medium's
// EntryReader. Not thread-safe: it reads through the medium and its caches.
class EntryData {
public:
    // Reads nothing.
    EntryData(Medium& medium, const MediumEntry& entry);
    explicit EntryData(std::unique_ptr<EntryReader> reader);
    EntryData(const EntryData&) = delete;
    EntryData& operator=(const EntryData&) = delete;

    std::uint64_t Size() const { return reader_->Size(); }
    // All the data, in order, in pieces of at most kStreamChunk bytes; raises
    // the medium's error where the data cannot be read, once the pieces
    // before it have been delivered. Errors the sink raises pass on; the sink
    // is not called again after one.
    void Stream(const DataSink& sink) { reader_->Stream(sink); }
    // Raises the error Stream would raise, reading as little as the medium
    // can (on QXL.WIN nothing but the map).
    void Check() { reader_->Check(); }
    // Up to n bytes from data offset `offset` into out; returns how many
    // (fewer only at the end of the data).
    std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) { return reader_->Read(offset, out, n); }
    // The whole data followed by one zero byte.
    std::vector<std::uint8_t> ReadAll();

private:
    std::unique_ptr<EntryReader> reader_;
};

}  // namespace ondrel

// Writes ZIP archives byte by byte, without libzip: stored entries with
// the extra fields given, ZIP64 records where the sizes, offsets or count
// need them (or always, when asked), and data of zeros left as a hole in a
// file, so an archive with an entry of gigabytes costs a few kilobytes of
// disk. For the benchmarks, the fuzz seeds and archives libzip would not
// write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/image_builder.h"

namespace ondrel::test {

struct ZipSpec {
    std::string name = {};  // ending in '/' for a directory entry
    Bytes data = {};
    // Zeros after data, written as a hole when the archive goes to a file
    // (the CRC then counts only data).
    std::uint64_t zeros = 0;
    Bytes extra = {};  // the extra fields, in the local header and the central directory alike
};

// One extra field: its ID, its size and its data.
Bytes extraField(std::uint16_t id, const Bytes& data);
// The SMS/QDOS field: "QDOS02", two zero bytes, then the 64-byte header.
Bytes qdosField(const QdosHeader& header);
// An extended timestamp field holding a modification time.
Bytes timestampField(std::int32_t unixTime);

struct ZipLayout {
    bool zip64 = false;  // the ZIP64 end records even when not needed
    std::string comment;
};

Bytes buildZip(const std::vector<ZipSpec>& entries, const ZipLayout& layout = {});
// The same archive written to path, zeros as holes.
void writeZip(const std::string& path, const std::vector<ZipSpec>& entries, const ZipLayout& layout = {});

}  // namespace ondrel::test

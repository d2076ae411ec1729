/*
 * Lays out a ZIP archive in a single pass and hands each finished block, with its absolute offset,
 * to a callback. assemble keeps the running offset, emits one block for each entry's local header
 * and data, and gathers the central directory on the side, to be emitted last together with the
 * end records. The zeros of an entry move the offset on but reach no callback. buildZip and
 * writeZip differ just in that callback: one fills a byte vector, the other writes into a file at
 * the given position, so both must make the gaps read as zeros.
 */
#include "tests/support/zip_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <stdexcept>

namespace ondrel::test {

namespace {

// Appends the low bytes of value, least significant first; higher bytes are dropped. 0x04034B50 in
// 4 bytes becomes 50 4B 03 04, the "PK" signature as it stands in a file.
void le(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The CRC-32 that ZIP uses, bits reflected, one table lookup per byte. The register starts as all
// ones and is inverted at the end, so empty data give 0.
std::uint32_t crc32(const Bytes& data) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// In a 32-bit size or offset field this value means "look in the ZIP64 field". A real value equal
// to it must therefore move there too, hence the >= in the tests against it.
constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;

// put(offset, bytes) writes; zeros are skipped over.
void assemble(const std::vector<ZipSpec>& entries, const ZipLayout& layout,
              const std::function<void(std::uint64_t, const Bytes&)>& put) {
    std::uint64_t at = 0;
    Bytes central;
    for (const ZipSpec& e : entries) {
        const std::uint64_t size = e.data.size() + e.zeros;
        const bool big = size >= kAllOnes;
        const bool far = at >= kAllOnes;
        const std::uint32_t crc = crc32(e.data);
        // The ZIP64 field: in the local header both sizes, in the central
        // directory those of the 32-bit fields set to all ones, in order.
        Bytes localZip64, centralZip64;
        if (big) {
            le(localZip64, 1, 2);
            le(localZip64, 16, 2);
            le(localZip64, size, 8);
            le(localZip64, size, 8);
        }
        if (big || far) {
            le(centralZip64, 1, 2);
            // The length of what follows: 24 with sizes and offset, 16 with the sizes alone, 8
            // with the offset alone.
            le(centralZip64, (big ? 16 : 0) + (far ? 8 : 0), 2);
            if (big) {
                le(centralZip64, size, 8);
                le(centralZip64, size, 8);
            }
            if (far) le(centralZip64, at, 8);
        }
        Bytes local;
        le(local, 0x04034B50, 4);
        le(local, big ? 45 : 20, 2);
        le(local, 0x0800, 2);  // UTF-8 names
        le(local, 0, 2);       // stored
        le(local, 0, 4);       // DOS time and date
        le(local, crc, 4);
        // Compressed and uncompressed size, equal because the entry is stored.
        le(local, big ? kAllOnes : size, 4);
        le(local, big ? kAllOnes : size, 4);
        le(local, e.name.size(), 2);
        le(local, e.extra.size() + localZip64.size(), 2);
        local.insert(local.end(), e.name.begin(), e.name.end());
        local.insert(local.end(), localZip64.begin(), localZip64.end());
        local.insert(local.end(), e.extra.begin(), e.extra.end());
        local.insert(local.end(), e.data.begin(), e.data.end());
        put(at, local);

        le(central, 0x02014B50, 4);
        le(central, (12 << 8) | 45, 2);  // made by QDOS
        le(central, big || far ? 45 : 20, 2);
        le(central, 0x0800, 2);
        le(central, 0, 2);
        le(central, 0, 4);
        le(central, crc, 4);
        le(central, big ? kAllOnes : size, 4);
        le(central, big ? kAllOnes : size, 4);
        le(central, e.name.size(), 2);
        le(central, e.extra.size() + centralZip64.size(), 2);
        le(central, 0, 2);  // comment
        le(central, 0, 2);  // disk
        le(central, 0, 2);  // internal attributes
        le(central, 0, 4);  // external attributes
        le(central, far ? kAllOnes : at, 4);
        central.insert(central.end(), e.name.begin(), e.name.end());
        central.insert(central.end(), centralZip64.begin(), centralZip64.end());
        central.insert(central.end(), e.extra.begin(), e.extra.end());
        // Steps over the zeros that were not emitted, so the next block leaves a gap of that
        // length.
        at += local.size() + e.zeros;
    }
    const std::uint64_t directoryAt = at;
    // A count of 0xFFFF is itself the marker for ZIP64, so that many entries already need the
    // record.
    const bool zip64 = layout.zip64 || entries.size() >= 0xFFFF || directoryAt >= kAllOnes;
    Bytes end = central;
    if (zip64) {
        const std::uint64_t recordAt = directoryAt + central.size();
        le(end, 0x06064B50, 4);
        // The record's size without its signature and this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        le(end, 44, 8);
        le(end, 45, 2);
        le(end, 45, 2);
        le(end, 0, 4);
        le(end, 0, 4);
        le(end, entries.size(), 8);
        le(end, entries.size(), 8);
        le(end, central.size(), 8);
        le(end, directoryAt, 8);
        le(end, 0x07064B50, 4);
        le(end, 0, 4);
        // The locator points back at the ZIP64 record, which starts right behind the central
        // directory.
        le(end, recordAt, 8);
        le(end, 1, 4);
    }
    le(end, 0x06054B50, 4);
    le(end, 0, 2);
    le(end, 0, 2);
    // Markers that send the reader to the ZIP64 record for the real values.
    le(end, zip64 ? 0xFFFF : entries.size(), 2);
    le(end, zip64 ? 0xFFFF : entries.size(), 2);
    le(end, zip64 ? kAllOnes : central.size(), 4);
    le(end, zip64 ? kAllOnes : directoryAt, 4);
    le(end, layout.comment.size(), 2);
    end.insert(end.end(), layout.comment.begin(), layout.comment.end());
    put(directoryAt, end);
}

}  // namespace

Bytes extraField(std::uint16_t id, const Bytes& data) {
    Bytes field;
    le(field, id, 2);
    le(field, data.size(), 2);
    field.insert(field.end(), data.begin(), data.end());
    return field;
}

Bytes qdosField(const QdosHeader& header) {
    Bytes data = {'Q', 'D', 'O', 'S', '0', '2', 0, 0};
    data.insert(data.end(), header.bytes().begin(), header.bytes().end());
    return extraField(0xFB4A, data);
}

Bytes timestampField(std::int32_t unixTime) {
    // The flag bit saying that a modification time follows.
    Bytes data = {0x01};
    le(data, static_cast<std::uint32_t>(unixTime), 4);
    return extraField(0x5455, data);
}

Bytes buildZip(const std::vector<ZipSpec>& entries, const ZipLayout& layout) {
    Bytes out;
    assemble(entries, layout, [&](std::uint64_t offset, const Bytes& bytes) {
        // Grows the vector and never shrinks it; resize fills the gap before this block with
        // zeros.
        if (out.size() < offset + bytes.size()) out.resize(offset + bytes.size());
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
    });
    return out;
}

void writeZip(const std::string& path, const std::vector<ZipSpec>& entries, const ZipLayout& layout) {
    // Truncation matters: old content of the file would otherwise show through the gaps.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    assemble(entries, layout, [&](std::uint64_t offset, const Bytes& bytes) {
        // Writing beyond the end leaves a hole that reads as zeros. A short write counts as a
        // failure.
        if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
            static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("cannot write " + path);
        }
    });
    ::close(fd);
}

}  // namespace ondrel::test

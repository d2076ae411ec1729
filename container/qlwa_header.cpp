/*
 * Tests 64 raw bytes against the field rules of a QLWA container and gives the value of each field
 * from a stored copy. The header object keeps the bytes as read and decodes a field at every call,
 * so there is no second set of values to keep in step. Building an object checks nothing: its
 * fields are known to be in range once IsValidQlwaHeader has accepted the same bytes.
 */
#include "container/qlwa_header.h"

#include <algorithm>
#include <cstring>

#include "container/bytes.h"

namespace ondrel {

bool BytesEqual(const std::uint8_t* data, std::string_view text, std::size_t n) {
    // A text shorter than n cannot match, and refusing it first keeps text[i] in range. The data
    // has no length here, so the caller must have n bytes there.
    if (n > text.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (data[i] != static_cast<std::uint8_t>(text[i])) return false;
    }
    return true;
}

bool IsValidQlwaHeader(const std::uint8_t* h) {
    if (!BytesEqual(h, "QLWA", 4)) return false;
    const std::uint16_t clusters = be16(h + 42);
    // With 100 clusters this is 99, so free head and root may be 0 to 99. With 0 clusters it wraps
    // to 65535, but clusters != 0 below still refuses the header.
    const std::uint16_t last = static_cast<std::uint16_t>(clusters - 1);
    return be16(h + 4) <= 20                                // name length
           && h[32] < 0x80                                  // interleave
           && be16(h + 34) >= 1                             // sectors per cluster
           && h[36] < 0x80 && h[38] < 0x80 && h[40] < 0x80  // geometry words
           && clusters != 0                                 // cluster count
           && be16(h + 44) < clusters                       // free clusters
           && be16(h + 46) != 0 && be16(h + 48) != 0        // sectors per map, maps
           && be16(h + 50) <= last && be16(h + 52) <= last  // free head, root
           && be32(h + 54) >= 64;                           // root length
}

TQlwaHeader::TQlwaHeader(const std::uint8_t* raw) { std::memcpy(bytes_.data(), raw, kSize); }

std::uint16_t TQlwaHeader::word(std::size_t offset) const { return be16(bytes_.data() + offset); }
std::uint16_t TQlwaHeader::nameLength() const { return word(4); }
std::string TQlwaHeader::fullName() const { return std::string(reinterpret_cast<const char*>(bytes_.data() + 6), 20); }
std::string TQlwaHeader::mediumName() const {
    // The clamp keeps the string within the name field for a header that was not checked.
    const std::size_t n = std::min<std::size_t>(nameLength(), 20);
    return std::string(reinterpret_cast<const char*>(bytes_.data() + 6), n);
}
std::uint32_t TQlwaHeader::updateCheck() const { return be32(bytes_.data() + 28); }
std::uint16_t TQlwaHeader::updateCheckHigh() const { return word(28); }
std::uint16_t TQlwaHeader::updateCheckLow() const { return word(30); }
std::uint16_t TQlwaHeader::sectorsPerCluster() const { return word(34); }
std::uint16_t TQlwaHeader::clusterCount() const { return word(42); }
std::uint16_t TQlwaHeader::freeClusterCount() const { return word(44); }
std::uint16_t TQlwaHeader::interleave() const { return word(32); }
std::uint16_t TQlwaHeader::sectorsPerTrack() const { return word(36); }
std::uint16_t TQlwaHeader::heads() const { return word(38); }
std::uint16_t TQlwaHeader::cylinders() const { return word(40); }
std::uint16_t TQlwaHeader::sectorsPerMap() const { return word(46); }
std::uint16_t TQlwaHeader::mapCount() const { return word(48); }
std::uint16_t TQlwaHeader::freeHead() const { return word(50); }
std::uint16_t TQlwaHeader::rootCluster() const { return word(52); }
std::uint32_t TQlwaHeader::rootLength() const { return be32(bytes_.data() + 54); }

}  // namespace ondrel

// The 64-byte QLWA container header, held exactly as stored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ondrel {

// Compares the first n bytes of data with the first n characters of text,
// byte for byte and case-sensitive. n = 0 gives true.
bool BytesEqual(const std::uint8_t* data, std::string_view text, std::size_t n);

// True when the 64 bytes at header satisfy every rule of a QLWA header.
bool IsValidQlwaHeader(const std::uint8_t* header);

class TQlwaHeader {
public:
    static constexpr std::size_t kSize = 64;

    TQlwaHeader() { bytes_.fill(0); }
    explicit TQlwaHeader(const std::uint8_t* raw);

    const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }
    const std::uint8_t* data() const { return bytes_.data(); }

    std::uint16_t nameLength() const;
    // All 20 bytes of the name field.
    std::string fullName() const;
    // The first nameLength bytes of the name field (at most 20), as stored.
    std::string mediumName() const;
    std::uint32_t updateCheck() const;
    std::uint16_t updateCheckHigh() const;
    std::uint16_t updateCheckLow() const;
    std::uint16_t sectorsPerCluster() const;
    std::uint16_t clusterCount() const;
    std::uint16_t freeClusterCount() const;
    std::uint16_t rootCluster() const;
    std::uint32_t rootLength() const;
    // Words the reader does not interpret but that the header check and the
    // integrity check look at.
    std::uint16_t interleave() const;
    std::uint16_t sectorsPerTrack() const;
    std::uint16_t heads() const;
    std::uint16_t cylinders() const;
    std::uint16_t sectorsPerMap() const;
    std::uint16_t mapCount() const;
    // The first cluster of the free chain, 0 when it is empty.
    std::uint16_t freeHead() const;

    // Derived values.
    std::uint32_t clusterSize() const { return 512u * sectorsPerCluster(); }
    std::uint64_t totalBytes() const { return std::uint64_t{clusterCount()} * clusterSize(); }
    std::uint64_t freeBytes() const { return std::uint64_t{freeClusterCount()} * clusterSize(); }

    bool isValid() const { return IsValidQlwaHeader(bytes_.data()); }

private:
    std::uint16_t word(std::size_t offset) const;

    std::array<std::uint8_t, kSize> bytes_;
};

static_assert(sizeof(TQlwaHeader) == 64, "the container header is exactly 64 bytes");

}  // namespace ondrel

// QDOS file headers and directories.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "container/cached_file.h"

namespace ondrel {

// The 64-byte QDOS file header, held exactly as stored: the form of every
// directory entry and of the first 64 bytes of every file.
class QdosHeader {
public:
    static constexpr std::size_t kSize = 64;
    static constexpr std::size_t kNameField = 36;

    QdosHeader() { bytes_.fill(0); }
    explicit QdosHeader(const std::uint8_t* raw);

    const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }
    std::array<std::uint8_t, kSize>& bytes() { return bytes_; }
    const std::uint8_t* data() const { return bytes_.data(); }

    std::uint32_t length() const;
    std::uint8_t access() const { return bytes_[4]; }
    std::uint8_t type() const { return bytes_[5]; }
    std::uint32_t dataSpace() const;
    std::uint32_t extraInfo() const;
    std::uint16_t nameLength() const;
    std::uint32_t updateDate() const;
    std::uint16_t version() const;
    std::uint16_t firstCluster() const;
    std::uint32_t backupDate() const;
    // The data length, length - 64, as a signed 64-bit value (may be negative).
    std::int64_t dataLength() const { return std::int64_t{length()} - 64; }

private:
    std::array<std::uint8_t, kSize> bytes_;
};

static_assert(sizeof(QdosHeader) == 64, "a QDOS header is exactly 64 bytes");

// A free slot: length 0 and name length 0.
bool IsEmptyEntry(const QdosHeader& e);
// A subdirectory: type 255.
bool IsDirectoryEntry(const QdosHeader& e);
// The first nameLength bytes of the name field, as stored; a name length
// above 36 is cut to the 36 bytes the field holds.
std::string EntryName(const QdosHeader& e);

// A directory: a cached file whose records are QDOS headers. Record 0 is the
// directory's own header copy; slot i is record i + 1.
class TQlwaDirectory : public TQlwaCachedFile {
public:
    using TQlwaCachedFile::TQlwaCachedFile;
    ~TQlwaDirectory() override;

    // L div 64 - 1 with L taken as signed 32-bit; 0 or less means no slots.
    std::int32_t EntryCount() const;
    // The header of slot i, 0 <= i < EntryCount().
    QdosHeader Entry(std::int32_t i);
};

// Slots beyond this many are out of reach of the 16-bit record numbers.
inline constexpr std::int32_t kMaxDirectorySlots = 65535;

// The number of slots a listing of dir reads: L div 64 - 1 with L taken as
// unsigned (a length of 2^31 or more is not a negative count), at most the
// slot limit.
std::int32_t ListedSlots(const TQlwaDirectory& dir);

// Lists a directory: calls visit(slot, entry) for every slot in use, in slot
// order, skipping free slots, up to the slot limit (ListedSlots); then
// raises "unexpected end of QLWA file" when the container cannot hold a
// directory of its length, if reading its slots did not fail first. Read
// errors pass on; the entries visited before them stay visited.
void ListDirectory(TQlwaDirectory& dir, const std::function<void(std::int32_t, const QdosHeader&)>& visit);

}  // namespace ondrel

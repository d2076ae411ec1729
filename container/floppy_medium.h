// QL floppy-disk images (QL5A for DD, QL5B for HD and ED): a raw dump of
// the disk in physical order, the header and a 12-bit block map at the start
// of block 0, the root directory as file 0 with its length in the header,
// level-2 directories (type 255) whose entries carry their own file number,
// and files read by their block numbers through the map. A block's sectors
// are found through the header's logical-to-physical table and the skew of
// each cylinder, so they are not adjacent in the image.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "container/medium.h"
#include "container/source.h"

namespace ondrel {

// The geometry a floppy's header gives.
struct FloppyGeometry {
    std::uint32_t sectorSize = 512;  // 2048 on ED
    std::uint32_t sectorsPerTrack = 0;
    std::uint32_t sectorsPerCylinder = 0;
    std::uint32_t cylinders = 0;
    std::uint32_t sectorsPerBlock = 0;
    std::uint32_t skew = 0;
    // Logical sector within a cylinder -> bit 7 the side, bits 0-6 the
    // physical index within the track.
    std::array<std::uint8_t, 56> table{};
    // The header's table was no permutation and the density's usual one
    // stands in for it.
    bool tableReplaced = false;

    std::uint32_t BlockSize() const { return sectorSize * sectorsPerBlock; }
    std::uint64_t Sectors() const { return std::uint64_t{cylinders} * sectorsPerCylinder; }
    std::uint32_t Blocks() const { return static_cast<std::uint32_t>(Sectors() / sectorsPerBlock); }
    std::uint64_t ImageBytes() const { return Sectors() * sectorSize; }
    // Byte offset in the image of logical sector `logical`.
    std::uint64_t SectorOffset(std::uint64_t logical) const;
};

// Whether the source starts with QL5A or QL5B.
bool IsFloppyImage(ByteSource& source);

// The geometry of the header's first 96 bytes (header points at them).
// Raises the floppy's error for a header that cannot describe a disk.
FloppyGeometry ParseFloppyGeometry(const std::uint8_t* header);

// Opens a QL floppy image: reads the header and the map, nothing else.
// Raises an error naming the floppy image and what is wrong when the header
// is wrecked or the map is cut short or does not fit.
std::unique_ptr<Medium> OpenFloppyMedium(std::unique_ptr<ByteSource> source);

// The check of the floppy image source holds; an image that does not open
// gives the reason as its one finding.
CheckReport CheckFloppyImage(ByteSource& source, const CheckCallbacks& callbacks = {});

}  // namespace ondrel

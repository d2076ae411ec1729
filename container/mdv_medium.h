// QL microdrive cartridge images (.mdv): 255 slots of 686 bytes in tape
// order, each a formatted sector with its sector header (sector number,
// medium name), its block header (file and block number) and 512 data
// bytes, each part with its checksum. The map is the data of sector 0, the
// directory is file 0 with its length in its own first long, and files are
// found by file and block number through the map, never by slot position.
#pragma once

#include <cstdint>
#include <memory>

#include "container/medium.h"
#include "container/source.h"

namespace ondrel {

inline constexpr std::uint32_t kMdvSlots = 255;
inline constexpr std::uint32_t kMdvSlotSize = 686;
inline constexpr std::uint64_t kMdvImageSize = std::uint64_t{kMdvSlots} * kMdvSlotSize;  // 174 930

// Offsets within a slot.
namespace mdv_slot {
inline constexpr std::uint32_t kHeaderFlag = 0x00C;
inline constexpr std::uint32_t kSectorNumber = 0x00D;
inline constexpr std::uint32_t kMediumName = 0x00E;
inline constexpr std::uint32_t kHeaderChecksum = 0x01A;
inline constexpr std::uint32_t kFile = 0x028;
inline constexpr std::uint32_t kBlock = 0x029;
inline constexpr std::uint32_t kBlockChecksum = 0x02A;
inline constexpr std::uint32_t kData = 0x034;
inline constexpr std::uint32_t kDataChecksum = 0x234;
inline constexpr std::uint32_t kDataSize = 512;
}  // namespace mdv_slot

// (0x0F0F + the sum of the bytes) mod 65536: the checksum of each part.
std::uint16_t MdvChecksum(const std::uint8_t* bytes, std::size_t n);

// Whether the source starts with a microdrive sector's preamble and header
// flag (whatever its size: a cut image is still recognised, to say so).
bool IsMdvImage(ByteSource& source);

// Opens a microdrive image: reads the map's and the directory's sectors
// only. Raises an error naming the microdrive image and what is wrong for a
// size other than 174 930 bytes or an image without a usable map.
std::unique_ptr<Medium> OpenMdvMedium(std::unique_ptr<ByteSource> source);

// The check of the cartridge image source holds; an image that does not
// open gives the reason as its one finding.
CheckReport CheckMdvImage(ByteSource& source, const CheckCallbacks& callbacks = {});

}  // namespace ondrel

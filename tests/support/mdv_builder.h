// Writes microdrive cartridge images (255 slots of 686 bytes) from a list of
// files with their QDOS header fields, as the emulator's companion tool lays
// them out: the map in sector 0, the directory from sector 1, each file's
// blocks in the sectors after it, every checksum right. Sectors may run
// down the tape instead of up. Damage is done on the built bytes with the
// helpers after build().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/image_builder.h"

namespace ondrel::test {

class MdvBuilder {
public:
    explicit MdvBuilder(std::string mediumName = "MDV1");

    // Returns the file's number: its slot in the directory, from 1.
    int addFile(FileSpec fileSpec);
    int addFile(const std::string& name, std::string_view text);
    // Slot s carries sector 254 - s, so tape order and sector order differ.
    void descendingSectors() { descending_ = true; }

    Bytes build();

    // After build(): the sector holding block `block` of file `file` (0 is
    // the directory), and the slot carrying a sector.
    std::uint32_t sectorOf(int file, std::uint32_t block) const;
    std::uint32_t slotOf(std::uint32_t sector) const { return descending_ ? 254 - sector : sector; }

private:
    std::string mediumName_;
    std::vector<FileSpec> files_;
    std::vector<std::vector<std::uint32_t>> sectors_;  // by file number, the directory first
    bool descending_ = false;
};

// The image offset of slot s, and of its data.
std::uint64_t mdvSlotOffset(std::uint32_t slot);
std::uint64_t mdvDataOffset(std::uint32_t slot);
// Sets the checksums of slot s to match its bytes.
void fixMdvChecksums(Bytes& image, std::uint32_t slot);
// Sets map entry `sector` (in the map sector, carried by mapSlot) and the
// map's data checksum.
void setMdvMapEntry(Bytes& image, std::uint32_t mapSlot, std::uint32_t sector, std::uint8_t file, std::uint8_t block);

}  // namespace ondrel::test

// Writes QL floppy images (DD, HD, ED) from a description: a tree of files
// and level-2 directories with their QDOS header fields, vacant slots,
// blocks placed backwards. The layout is the common floppy tool's: map
// blocks first, the root directory, then each file's blocks; root entries
// numbered by their slot, level-2 entries by 0x800 + their first block.
// Damage is done on the built bytes with the helpers after build(), so each
// fixture says in a line what is broken.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/image_builder.h"

namespace ondrel::test {

enum class FloppyDensity { DD, HD, ED };

// The geometry the builder formats a density with, and where its sectors lie.
struct FloppyLayout {
    std::uint32_t sectorSize = 512;
    std::uint32_t sectorsPerTrack = 9;
    std::uint32_t sectorsPerCylinder = 18;
    std::uint32_t cylinders = 80;
    std::uint32_t sectorsPerBlock = 3;
    std::uint32_t skew = 5;
    std::vector<std::uint8_t> table;

    std::uint32_t blockSize() const { return sectorSize * sectorsPerBlock; }
    std::uint32_t blocks() const { return cylinders * sectorsPerCylinder / sectorsPerBlock; }
    std::uint64_t imageSize() const { return std::uint64_t{cylinders} * sectorsPerCylinder * sectorSize; }
    std::uint32_t mapBlocks() const { return (0x60 + 3 * blocks() + blockSize() - 1) / blockSize(); }
    // The image offset of logical sector `logical`.
    std::uint64_t sectorOffset(std::uint64_t logical) const;
    // The image offset of byte `at` of medium block `block`.
    std::uint64_t blockOffset(std::uint32_t block, std::uint32_t at = 0) const;
};

FloppyLayout floppyLayout(FloppyDensity density);

class FloppyBuilder {
public:
    using Node = int;

    explicit FloppyBuilder(FloppyDensity density = FloppyDensity::DD, std::string mediumName = "FLOPPY");

    Node root() const { return 0; }
    // Names are stored in full: an entry of directory "docs" is "docs_x".
    Node addFile(Node dir, FileSpec fileSpec);
    Node addFile(Node dir, const std::string& name, std::string_view text);
    Node addDir(Node dir, const std::string& name);
    // A slot of a deleted entry: length, type and name length zero, the
    // stale name and file number word left behind, as the tool leaves them.
    void addVacantSlot(Node dir, const std::string& staleName);
    // The node's blocks in descending order on the disk.
    void reverseBlocks(Node node);
    // Changes the entry of node as written in its parent (after the layout).
    void patchEntry(Node node, std::function<void(QdosHeader&)> patch);

    Bytes build();

    // After build().
    const FloppyLayout& layout() const { return layout_; }
    std::uint32_t fileNumber(Node node) const;
    // The medium blocks of node, by block number within the file.
    const std::vector<std::uint32_t>& blocks(Node node) const;
    // The first block no file uses.
    std::uint32_t firstFreeBlock() const { return nextBlock_; }
    // The image offset of node's entry in its parent directory.
    std::uint64_t entryOffset(Node node) const;

    // Damage on the built image.
    void setMapEntry(Bytes& image, std::uint32_t block, std::uint32_t file, std::uint32_t index) const;
    void setHeaderWord(Bytes& image, std::uint32_t offset, std::uint16_t value) const;

private:
    struct Item {
        Node parent = -1;
        bool directory = false;
        bool vacant = false;
        bool reversed = false;
        FileSpec entry;
        std::vector<Node> slots;
        std::vector<std::function<void(QdosHeader&)>> patches;
        // layout
        std::uint32_t file = 0;
        std::vector<std::uint32_t> blocks;
        std::uint64_t length = 0;
        std::uint64_t entryAt = 0;  // offset in the parent's content
    };
    std::uint64_t offsetInFile(const Item& item, std::uint64_t at) const;

    FloppyDensity density_;
    FloppyLayout layout_;
    std::string mediumName_;
    std::vector<Item> items_;
    std::uint32_t nextBlock_ = 0;
};

}  // namespace ondrel::test

/*
 * Turns a tree of files and directories into the bytes of a QL floppy image. The add calls only
 * record items, each naming its parent by index; build() then computes lengths, gives out blocks,
 * writes directories and files, and last the header with the block map. Content is addressed by
 * block and offset, and FloppyLayout translates that into an image offset through sector
 * interleave, side and skew. File numbers, blocks and entry offsets exist only after build(), and
 * the damage helpers work on the image it returned.
 */
#include "tests/support/floppy_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "container/bytes.h"

namespace ondrel::test {

namespace {

constexpr std::uint32_t kRecord = 64;

// Packs two 12-bit numbers into three bytes, high bits first: file 0x805 with index 2 becomes 80
// 50 02. Higher bits of either number are dropped.
void putEntry(std::uint8_t* p, std::uint32_t file, std::uint32_t index) {
    p[0] = static_cast<std::uint8_t>(file >> 4);
    p[1] = static_cast<std::uint8_t>((file & 0xF) << 4 | (index >> 8 & 0xF));
    p[2] = static_cast<std::uint8_t>(index);
}

}  // namespace

FloppyLayout floppyLayout(FloppyDensity density) {
    FloppyLayout l;
    switch (density) {
        case FloppyDensity::DD:
            l.table = {0x00, 0x03, 0x06, 0x80, 0x83, 0x86, 0x01, 0x04, 0x07,
                       0x81, 0x84, 0x87, 0x02, 0x05, 0x08, 0x82, 0x85, 0x88};
            break;
        case FloppyDensity::HD:
        case FloppyDensity::ED: {
            const bool ed = density == FloppyDensity::ED;
            l.sectorSize = ed ? 2048 : 512;
            l.sectorsPerTrack = ed ? 10 : 18;
            l.sectorsPerCylinder = 2 * l.sectorsPerTrack;
            l.sectorsPerBlock = ed ? 1 : 3;
            l.skew = 2;
            // Even sectors of side 0, even sectors of side 1, then the odd ones in the same way.
            // For ED that gives 0, 2, 4, 6, 8, then 0x80 to 0x88 in steps of two, then 1, 3 and so
            // on, 20 entries in all.
            for (std::uint32_t odd = 0; odd < 2; ++odd)
                for (std::uint32_t side = 0; side < 2; ++side)
                    for (std::uint32_t i = odd; i < l.sectorsPerTrack; i += 2)
                        l.table.push_back(static_cast<std::uint8_t>(side * 0x80 + i));
            break;
        }
    }
    return l;
}

// A table entry holds the side in its top bit and the sector in the low seven; the skew turns the
// sector number further with each cylinder. DD logical sector 21 is in cylinder 1 with entry 0x80:
// track 1 * 2 + 1 = 3, index (0 + 5) % 9 = 5, offset (27 + 5) * 512 = 16384.
std::uint64_t FloppyLayout::sectorOffset(std::uint64_t logical) const {
    const std::uint64_t cylinder = logical / sectorsPerCylinder;
    const std::uint8_t t = table.at(logical % sectorsPerCylinder);
    const std::uint64_t track = cylinder * (sectorsPerCylinder / sectorsPerTrack) + (t >> 7);
    const std::uint64_t index = ((t & 0x7Fu) + skew * cylinder) % sectorsPerTrack;
    return (track * sectorsPerTrack + index) * sectorSize;
}

// Consecutive offsets are adjacent in the image only within one sector, so a longer run has to be
// translated again at each sector boundary.
std::uint64_t FloppyLayout::blockOffset(std::uint32_t block, std::uint32_t at) const {
    return sectorOffset(std::uint64_t{block} * sectorsPerBlock + at / sectorSize) + at % sectorSize;
}

FloppyBuilder::FloppyBuilder(FloppyDensity density, std::string mediumName)
    : density_(density), layout_(floppyLayout(density)), mediumName_(std::move(mediumName)) {
    Item root;
    root.directory = true;
    items_.push_back(std::move(root));
}

FloppyBuilder::Node FloppyBuilder::addFile(Node dir, FileSpec fileSpec) {
    Item item;
    item.parent = dir;
    item.entry = std::move(fileSpec);
    items_.push_back(std::move(item));
    const Node node = static_cast<Node>(items_.size() - 1);
    // The parent is looked up only now, because the push_back above may have moved the items.
    items_.at(static_cast<std::size_t>(dir)).slots.push_back(node);
    return node;
}

FloppyBuilder::Node FloppyBuilder::addFile(Node dir, const std::string& name, std::string_view text) {
    FileSpec entry;
    entry.name = name;
    entry.data = bytesOf(text);
    return addFile(dir, std::move(entry));
}

FloppyBuilder::Node FloppyBuilder::addDir(Node dir, const std::string& name) {
    FileSpec entry;
    entry.name = name;
    entry.type = 255;
    const Node node = addFile(dir, std::move(entry));
    items_[static_cast<std::size_t>(node)].directory = true;
    return node;
}

void FloppyBuilder::addVacantSlot(Node dir, const std::string& staleName) {
    FileSpec entry;
    entry.name = staleName;
    const Node node = addFile(dir, std::move(entry));
    // The item keeps its place among the slots, so later root entries are numbered past it, but it
    // gets no blocks.
    items_[static_cast<std::size_t>(node)].vacant = true;
}

void FloppyBuilder::reverseBlocks(Node node) { items_.at(static_cast<std::size_t>(node)).reversed = true; }

// Patches change the record in the parent directory only; the header copy at the start of the file
// keeps the unpatched fields, so the two can be made to disagree.
void FloppyBuilder::patchEntry(Node node, std::function<void(QdosHeader&)> patch) {
    items_.at(static_cast<std::size_t>(node)).patches.push_back(std::move(patch));
}

std::uint32_t FloppyBuilder::fileNumber(Node node) const { return items_.at(static_cast<std::size_t>(node)).file; }

const std::vector<std::uint32_t>& FloppyBuilder::blocks(Node node) const {
    return items_.at(static_cast<std::size_t>(node)).blocks;
}

std::uint64_t FloppyBuilder::offsetInFile(const Item& item, std::uint64_t at) const {
    const std::uint32_t c = layout_.blockSize();
    return layout_.blockOffset(item.blocks.at(at / c), static_cast<std::uint32_t>(at % c));
}

// Needs a built tree and a node other than the root: the root's parent is -1, which makes at()
// throw.
std::uint64_t FloppyBuilder::entryOffset(Node node) const {
    const Item& item = items_.at(static_cast<std::size_t>(node));
    return offsetInFile(items_.at(static_cast<std::size_t>(item.parent)), item.entryAt);
}

// Run it once per builder, since block numbers are appended to the items and not cleared first.
Bytes FloppyBuilder::build() {
    const std::uint32_t c = layout_.blockSize();
    const std::uint32_t count = layout_.blocks();
    // Lengths, then blocks in tree order, the root first.
    for (Item& item : items_) {
        item.length = item.directory ? kRecord * (1 + item.slots.size()) : kRecord + item.entry.data.size();
    }
    nextBlock_ = layout_.mapBlocks();
    // All ones marks a free block; a used one holds the file number above the 12-bit block index,
    // so index 1 of file 3 is 0x3001.
    std::vector<std::uint32_t> mapOf(count, 0xFFFFFFFF);
    // Goes depth first: a node's own blocks come before those of its children. The file argument
    // is the slot number for children of the root and 0 deeper down, where the number is derived
    // from the first block.
    std::function<void(Node, std::uint32_t)> allocate = [&](Node node, std::uint32_t file) {
        Item& item = items_[static_cast<std::size_t>(node)];
        // Rounded up, and at least 1 because a length includes the 64-byte header, so blocks[0]
        // below exists.
        const std::uint64_t n = (item.length + c - 1) / c;
        for (std::uint64_t j = 0; j < n; ++j) item.blocks.push_back(nextBlock_++);
        if (item.reversed) std::reverse(item.blocks.begin(), item.blocks.end());
        // Checked before mapOf is written, as block numbers past the end would index outside it.
        if (nextBlock_ > count) throw std::runtime_error("floppy builder: the tree does not fit on the disk");
        // Comes after the reversal, so it uses the block that is first in the file: blocks 5, 6, 7
        // reversed give 0x807, not 0x805.
        item.file = node == 0 ? 0 : file != 0 ? file : 0x800 + item.blocks[0];
        for (std::uint32_t j = 0; j < item.blocks.size(); ++j) mapOf[item.blocks[j]] = item.file << 12 | j;
        for (std::size_t k = 0; k < item.slots.size(); ++k) {
            Item& child = items_[static_cast<std::size_t>(item.slots[k])];
            // Set before vacant slots are skipped, so that entryOffset works for them as well.
            child.entryAt = kRecord * (k + 1);
            if (child.vacant) continue;
            allocate(item.slots[k], node == 0 ? static_cast<std::uint32_t>(k + 1) : 0);
        }
    };
    allocate(0, 0);

    // Serves both the directory record and the file's own header copy. It reads length and file
    // number, so allocate must have run.
    auto entryOf = [&](const Item& item) {
        QdosHeader h;
        std::uint8_t* p = h.bytes().data();
        putBe32(p, static_cast<std::uint32_t>(item.length));
        p[4] = item.entry.access;
        p[5] = item.entry.type;
        putBe32(p + 6, item.entry.dataSpace);
        putBe32(p + 10, item.entry.extraInfo);
        const std::size_t n = std::min<std::size_t>(item.entry.name.size(), QdosHeader::kNameField);
        putBe16(p + 14, static_cast<std::uint16_t>(n));
        std::memcpy(p + 16, item.entry.name.data(), n);
        putBe32(p + 52, item.entry.updateDate);
        putBe16(p + 56, item.entry.version);
        putBe16(p + 58, static_cast<std::uint16_t>(item.file + 1));
        putBe32(p + 60, item.entry.backupDate);
        return h;
    };

    Bytes image(layout_.imageSize(), 0);
    auto write = [&](const Item& item, const Bytes& content) {
        // Translated byte by byte, since interleave and skew scatter the sectors of a block over
        // the track.
        for (std::size_t at = 0; at < content.size(); ++at) image[offsetInFile(item, at)] = content[at];
    };
    for (Item& item : items_) {
        if (item.vacant) continue;
        Bytes content(item.blocks.size() * c, 0);
        if (item.directory) {
            for (std::size_t k = 0; k < item.slots.size(); ++k) {
                Item& child = items_[static_cast<std::size_t>(item.slots[k])];
                QdosHeader e = entryOf(child);
                if (child.vacant) {
                    // Starts from an all-zero record and keeps only the 36 name bytes and the
                    // number word. That word is the slot's file number plus one, k + 2, just as a
                    // live root entry stores it.
                    QdosHeader stale;
                    std::memcpy(stale.bytes().data() + 16, e.data() + 16, 36);
                    putBe16(stale.bytes().data() + 58, static_cast<std::uint16_t>(k + 2));
                    e = stale;
                }
                // Last, so a patch overrides any field, in vacant slots too.
                for (const auto& patch : child.patches) patch(e);
                std::memcpy(content.data() + kRecord * (k + 1), e.data(), kRecord);
            }
        } else {
            const QdosHeader copy = entryOf(item);
            std::memcpy(content.data(), copy.data(), kRecord);
            std::copy(item.entry.data.begin(), item.entry.data.end(), content.begin() + kRecord);
        }
        write(item, content);
    }

    // The header and the map, in the leading blocks.
    Bytes head(std::size_t{layout_.mapBlocks()} * c, 0);
    std::uint8_t* h = head.data();
    std::memcpy(h, density_ == FloppyDensity::DD ? "QL5A" : "QL5B", 4);
    std::string name = mediumName_.substr(0, 10);
    name.resize(10, ' ');
    std::memcpy(h + 4, name.data(), 10);
    putBe16(h + 0x0E, 0x1234);
    putBe32(h + 0x10, 1);
    std::uint32_t free = 0;
    for (std::uint32_t b = 0; b < count; ++b) {
        // Map entries are three bytes each from 0x60 on, in block order.
        std::uint8_t* e = h + 0x60 + 3 * b;
        if (b < layout_.mapBlocks()) {
            putEntry(e, 0xF80, b);
        } else if (mapOf[b] != 0xFFFFFFFF) {
            putEntry(e, mapOf[b] >> 12, mapOf[b] & 0xFFF);
        } else {
            putEntry(e, 0xFDF, 0xFFF);
            ++free;
        }
    }
    const auto sectors = static_cast<std::uint16_t>(layout_.cylinders * layout_.sectorsPerCylinder);
    putBe16(h + 0x14, static_cast<std::uint16_t>(free * layout_.sectorsPerBlock));
    putBe16(h + 0x16, sectors);
    putBe16(h + 0x18, sectors);
    putBe16(h + 0x1A, static_cast<std::uint16_t>(layout_.sectorsPerTrack));
    putBe16(h + 0x1C, static_cast<std::uint16_t>(layout_.sectorsPerCylinder));
    putBe16(h + 0x1E, static_cast<std::uint16_t>(layout_.cylinders));
    putBe16(h + 0x20, static_cast<std::uint16_t>(layout_.sectorsPerBlock));
    // The root length is split into whole sectors and a rest: eight slots make 64 * 9 = 576 bytes,
    // stored as 1 and 64 with 512-byte sectors.
    const std::uint64_t rootLength = items_[0].length;
    putBe16(h + 0x22, static_cast<std::uint16_t>(rootLength / layout_.sectorSize));
    putBe16(h + 0x24, static_cast<std::uint16_t>(rootLength % layout_.sectorSize));
    putBe16(h + 0x26, static_cast<std::uint16_t>(layout_.skew));
    std::copy(layout_.table.begin(), layout_.table.end(), h + 0x28);
    if (density_ == FloppyDensity::DD) {
        // The inverse of the table, from physical to logical sector: entry 4 is 0x83, side 1
        // sector 3, so the byte at 0x3A + 9 + 3 = 0x46 becomes 4.
        for (std::uint32_t r = 0; r < layout_.sectorsPerCylinder; ++r) {
            const std::uint8_t t = layout_.table[r];
            h[0x3A + (t >> 7) * layout_.sectorsPerTrack + (t & 0x7F)] = static_cast<std::uint8_t>(r);
        }
    }
    // The header and map were put together in logical order and go through the same translation as
    // file content.
    for (std::uint32_t at = 0; at < head.size(); ++at) image[layout_.blockOffset(at / c, at % c)] = head[at];
    return image;
}

void FloppyBuilder::setMapEntry(Bytes& image, std::uint32_t block, std::uint32_t file, std::uint32_t index) const {
    std::uint8_t e[3];
    putEntry(e, file, index);
    const std::uint32_t c = layout_.blockSize();
    // Each byte is translated by itself because an entry can straddle sectors: on a DD disk block
    // 138 has its entry at 510 to 512, and the third byte lands at image offset 1536.
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t at = 0x60 + 3 * block + i;
        image.at(layout_.blockOffset(at / c, at % c)) = e[i];
    }
}

void FloppyBuilder::setHeaderWord(Bytes& image, std::uint32_t offset, std::uint16_t value) const {
    // Needs no translation as long as the word lies in the first sector, because logical sector 0
    // is at image offset 0 in each of the layouts.
    putBe16(image.data() + offset, value);
}

}  // namespace ondrel::test

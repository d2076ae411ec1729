/*
 * Builds a cartridge image in memory and offers helpers that alter a finished one. build() turns
 * the added files into a directory and one content per file, cuts these into 512-byte blocks on
 * consecutive sectors, and notes each block's owner in the map. A second pass then writes each
 * sector into the slot slotOf() picks and sums it. File numbers index the directory records, the
 * map entries and sectors_ alike, with 0 for the directory. sectorOf() therefore answers only
 * after build(), while files and sector direction must be set before it.
 */
#include "tests/support/mdv_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "container/bytes.h"
#include "container/mdv_medium.h"

namespace ondrel::test {

namespace {

// Directory records and the headers in front of file data share this size, so one can be copied as
// the other.
constexpr std::uint32_t kRecord = 64;
constexpr std::uint32_t kData = 512;

// Only the checksums are stored low byte first; the other multi-byte fields go through putBe16 and
// putBe32.
void putLe16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The sum starts at 0x0F0F and keeps its low 16 bits: file 1, block 0 gives 0x0F10, stored as 10
// 0F.
std::uint16_t sum(const std::uint8_t* p, std::size_t n) {
    std::uint32_t s = 0x0F0F;
    for (std::size_t i = 0; i < n; ++i) s += p[i];
    return static_cast<std::uint16_t>(s);
}

}  // namespace

std::uint64_t mdvSlotOffset(std::uint32_t slot) { return std::uint64_t{kMdvSlotSize} * slot; }
std::uint64_t mdvDataOffset(std::uint32_t slot) { return mdvSlotOffset(slot) + mdv_slot::kData; }

// Recomputes all three sums of the slot, so a checksum broken on purpose must be written after the
// last call for that slot.
void fixMdvChecksums(Bytes& image, std::uint32_t slot) {
    std::uint8_t* p = image.data() + mdvSlotOffset(slot);
    putLe16(p + mdv_slot::kHeaderChecksum, sum(p + mdv_slot::kHeaderFlag, 14));
    putLe16(p + mdv_slot::kBlockChecksum, sum(p + mdv_slot::kFile, 2));
    putLe16(p + mdv_slot::kDataChecksum, sum(p + mdv_slot::kData, kData));
}

// Entries are byte pairs, so sector 5 lies at bytes 10 and 11. mapSlot is a slot, not a sector:
// pass slotOf(0), which is 254 when sectors descend.
void setMdvMapEntry(Bytes& image, std::uint32_t mapSlot, std::uint32_t sector, std::uint8_t file, std::uint8_t block) {
    std::uint8_t* map = image.data() + mdvDataOffset(mapSlot);
    map[2 * sector] = file;
    map[2 * sector + 1] = block;
    fixMdvChecksums(image, mapSlot);
}

MdvBuilder::MdvBuilder(std::string mediumName) : mediumName_(std::move(mediumName)) {}

int MdvBuilder::addFile(FileSpec fileSpec) {
    files_.push_back(std::move(fileSpec));
    return static_cast<int>(files_.size());
}

int MdvBuilder::addFile(const std::string& name, std::string_view text) {
    FileSpec entry;
    entry.name = name;
    entry.data = bytesOf(text);
    return addFile(std::move(entry));
}

// Throws std::out_of_range before build(), or for a block the file does not have.
std::uint32_t MdvBuilder::sectorOf(int file, std::uint32_t block) const {
    return sectors_.at(static_cast<std::size_t>(file)).at(block);
}

Bytes MdvBuilder::build() {
    // The contents: the directory (its length in its first long), then each
    // file with its header in front.
    std::vector<Bytes> contents;
    Bytes dir(kRecord * (1 + files_.size()), 0);
    putBe32(dir.data(), static_cast<std::uint32_t>(dir.size()));
    for (std::size_t k = 0; k < files_.size(); ++k) {
        const FileSpec& f = files_[k];
        std::uint8_t* e = dir.data() + kRecord * (k + 1);
        // The length counts the header too: 700 bytes of data are recorded as 764.
        putBe32(e, static_cast<std::uint32_t>(kRecord + f.data.size()));
        e[4] = f.access;
        e[5] = f.type;
        putBe32(e + 6, f.dataSpace);
        putBe32(e + 10, f.extraInfo);
        // Longer names are cut at 36 bytes, since the date field starts at 16 + 36 = 52.
        const std::size_t n = std::min<std::size_t>(f.name.size(), 36);
        putBe16(e + 14, static_cast<std::uint16_t>(n));
        std::memcpy(e + 16, f.name.data(), n);
        putBe32(e + 52, f.updateDate);
    }
    contents.push_back(dir);
    for (std::size_t k = 0; k < files_.size(); ++k) {
        Bytes c(kRecord + files_[k].data.size(), 0);
        std::memcpy(c.data(), dir.data() + kRecord * (k + 1), kRecord);
        if (!files_[k].data.empty()) std::memcpy(c.data() + kRecord, files_[k].data.data(), files_[k].data.size());
        contents.push_back(std::move(c));
    }

    Bytes image(kMdvImageSize, 0);
    std::vector<std::uint8_t> map(kData, 0);
    for (std::uint32_t m = 0; m < 256; ++m) map[2 * m] = 0xFD;
    map[0] = 0xF8;
    // The map has 256 entries but the sectors end at 254, so the last entry belongs to no slot.
    map[2 * 255] = 0xFF;
    std::vector<Bytes> data(255, Bytes(kData, 0));
    std::vector<std::pair<std::uint8_t, std::uint8_t>> owner(255, {0xFD, 0});
    sectors_.assign(contents.size(), {});
    std::uint32_t next = 1;
    for (std::size_t f = 0; f < contents.size(); ++f) {
        // Rounds up: 764 bytes take two sectors, the second holding 252 bytes and then the zeros
        // it was filled with.
        const std::size_t n = std::max<std::size_t>(1, (contents[f].size() + kData - 1) / kData);
        for (std::size_t j = 0; j < n; ++j) {
            // Sectors 1 to 254 are shared by directory and files, so file and block numbers fit in
            // a byte.
            if (next >= 255) throw std::runtime_error("mdv builder: the files do not fit on the cartridge");
            const std::size_t from = j * kData;
            const std::size_t to = std::min(contents[f].size(), from + kData);
            std::copy(contents[f].begin() + static_cast<std::ptrdiff_t>(from),
                      contents[f].begin() + static_cast<std::ptrdiff_t>(to), data[next].begin());
            map[2 * next] = static_cast<std::uint8_t>(f);
            map[2 * next + 1] = static_cast<std::uint8_t>(j);
            owner[next] = {static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(j)};
            sectors_[f].push_back(next++);
        }
    }
    // Copied only now, because the loop above was still filling in the map.
    data[0] = map;

    std::string name = mediumName_.substr(0, 10);
    name.resize(10, ' ');
    for (std::uint32_t m = 0; m < 255; ++m) {
        const std::uint32_t s = slotOf(m);
        std::uint8_t* p = image.data() + mdvSlotOffset(s);
        std::memset(p + 10, 0xFF, 2);
        p[mdv_slot::kHeaderFlag] = 0xFF;
        p[mdv_slot::kSectorNumber] = static_cast<std::uint8_t>(m);
        std::memcpy(p + mdv_slot::kMediumName, name.data(), 10);
        putBe16(p + 0x18, 0x4D44);
        std::memset(p + 0x1C + 10, 0xFF, 2);
        p[mdv_slot::kFile] = owner[m].first;
        p[mdv_slot::kBlock] = owner[m].second;
        std::memset(p + 0x2C + 6, 0xFF, 2);
        std::copy(data[m].begin(), data[m].end(), p + mdv_slot::kData);
        std::memset(p + 0x236, 0x5A, 120);
        // Must come last for the slot, as it sums the bytes written above.
        fixMdvChecksums(image, s);
    }
    return image;
}

}  // namespace ondrel::test

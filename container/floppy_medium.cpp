/*
 * Reads QL floppy images and checks them. Opening parses the header into a geometry, loads the map
 * of three-byte entries that gives a file number and a block number for each disk block, and
 * indexes it by that pair. Directory cursors and file readers then turn a block of a file into a
 * disk block with locate, and readBlock turns that into sectors through the geometry. The checker
 * works on an opened medium: it groups the map by file, walks the tree from the root recording
 * which entry owns which file number, and from these two tables finds double claims and lost
 * blocks.
 */
#include "container/floppy_medium.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "container/block_medium.h"
#include "container/bytes.h"
#include "container/medium_bidders.h"
#include "container/path_text.h"
#include "container/walk_bounds.h"

namespace ondrel {

namespace {

using namespace block_medium;

// Size of a directory record, and of the header that file and directory lengths include.
constexpr std::uint32_t kRecord = 64;
constexpr std::size_t kHeaderBytes = 0x60;
constexpr std::uint32_t kMapStart = 0x60;
// The sector table starts at 0x28, so 56 bytes bring it exactly to 0x60, where the map begins.
constexpr std::size_t kTableMax = 56;

// File numbers of the map.
constexpr std::uint32_t kRootFile = 0x000;
// Root entries get their file number from their position, so this also limits how many of them can
// be reached.
constexpr std::uint32_t kLastRootSlot = 0x7FF;
constexpr std::uint32_t kLastFile = 0xF7F;
constexpr std::uint32_t kMapFile = 0xF80;
constexpr std::uint32_t kBadFile = 0xFEF;
constexpr std::uint32_t kAbsentFile = 0xFFF;
constexpr std::uint32_t kBlocksPerFile = 0x1000;  // 12-bit block numbers
// The handle of an entry whose file number cannot be known.
constexpr std::uint64_t kNoFile = ~std::uint64_t{0};

constexpr Bilingual kFloppyKind{"image de disquette QL", "QL floppy image"};

// The error carries a finding, which lets CheckFloppyImage turn a refused image into a report
// instead of passing the error on.
[[noreturn]] void fail(CheckForm form, std::vector<CheckValue> values, const char* place) {
    throw BilingualError::OfFinding(kFloppyKind, Finding(Severity::Error, form, std::move(values), place));
}

[[noreturn]] void failGeometry(const FloppyGeometry& g) {
    fail(CheckForm::FloppyBadGeometry,
         {Number(g.sectorsPerTrack), Number(g.sectorsPerCylinder), Number(g.cylinders), Number(g.sectorsPerBlock)},
         "header");
}

// Works from the last digit back and keeps the low 12 bits: 26 gives 01A.
std::string hex3(std::uint64_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out(3, '0');
    for (int i = 2; i >= 0; --i, n >>= 4) out[static_cast<std::size_t>(i)] = kDigits[n & 0xF];
    return out;
}

// The usual table of a density: the sectors of a cylinder taken every
// `step` on side 0, then on side 1, for each start 0 ... step - 1.
bool usualTable(std::uint32_t spt, std::uint32_t spc, std::array<std::uint8_t, kTableMax>& table) {
    // A step of 0 means that no usual table is known for this geometry, and the table is left
    // untouched.
    std::uint32_t step = 0;
    if (spt == 9 && spc == 18) step = 3;
    if ((spt == 18 && spc == 36) || (spt == 10 && spc == 20)) step = 2;
    if (step == 0) return false;
    std::size_t r = 0;
    for (std::uint32_t start = 0; start < step; ++start) {
        for (std::uint32_t side = 0; side < 2; ++side) {
            // Bit 7 holds the side and the low seven bits the sector. With 9 sectors per track the
            // table begins 0, 3, 6, 0x80, 0x83, 0x86, 1, 4, 7.
            for (std::uint32_t i = start; i < spt; i += step) table[r++] = static_cast<std::uint8_t>(side << 7 | i);
        }
    }
    return true;
}

// Since there are as many table entries as sectors in a cylinder, entries that are all in range
// and all different cover each sector once. A repeat would place two logical sectors on the same
// bytes. The geometry must have passed its range test first, because this divides by
// sectorsPerTrack.
bool isPermutation(const FloppyGeometry& g) {
    const std::uint32_t sides = g.sectorsPerCylinder / g.sectorsPerTrack;
    std::vector<bool> seen(g.sectorsPerCylinder, false);
    for (std::uint32_t r = 0; r < g.sectorsPerCylinder; ++r) {
        const std::uint32_t side = g.table[r] >> 7;
        const std::uint32_t index = g.table[r] & 0x7F;
        if (side >= sides || index >= g.sectorsPerTrack) return false;
        const std::uint32_t at = side * g.sectorsPerTrack + index;
        if (seen[at]) return false;
        seen[at] = true;
    }
    return true;
}

struct MapEntry {
    std::uint32_t file = 0;
    std::uint32_t block = 0;
};

// Twelve bits of file number, then twelve of block number: the bytes F8 00 01 give file 0xF80,
// block 1.
MapEntry decode(const std::uint8_t* p) {
    return {static_cast<std::uint32_t>(p[0]) << 4 | p[1] >> 4, static_cast<std::uint32_t>(p[1] & 0x0F) << 8 | p[2]};
}

// The key is unique only while block is below 0x1000. Block 0x1000 of file 2 would give 0x3000,
// the key of block 0 of file 3, so locate tests the range first.
std::uint32_t pairKey(std::uint32_t file, std::uint32_t block) { return file << 12 | block; }

class FloppyMedium;

}  // namespace

// The table gives side and sector within the cylinder, and the sector is then rotated by skew for
// each cylinder passed. With 9 sectors per track, 18 per cylinder, skew 2 and the usual table,
// logical sector 19 is in cylinder 1 at table index 1, which holds 3; 3 + 2 makes 5, so it is
// sector 18 + 5 = 23 of the image.
std::uint64_t FloppyGeometry::SectorOffset(std::uint64_t logical) const {
    const std::uint64_t c = logical / sectorsPerCylinder;
    const std::uint8_t t = table[static_cast<std::size_t>(logical % sectorsPerCylinder)];
    const std::uint64_t h = t >> 7;
    const std::uint64_t p = ((t & 0x7F) + std::uint64_t{skew} * c) % sectorsPerTrack;
    return (c * sectorsPerCylinder + h * sectorsPerTrack + p) * sectorSize;
}

// Looks at the mark alone, so an image accepted here can still be refused for its geometry or map.
bool IsFloppyImage(ByteSource& source) {
    std::uint8_t id[4] = {};
    if (source.readAt(0, id, 4) != 4) return false;
    return std::memcmp(id, "QL5A", 4) == 0 || std::memcmp(id, "QL5B", 4) == 0;
}

// The header must hold 0x60 bytes, because the table copy can reach that far. The steps depend on
// their order: the range test limits the copy and keeps zero out of the later divisions.
FloppyGeometry ParseFloppyGeometry(const std::uint8_t* header) {
    FloppyGeometry g;
    g.sectorsPerTrack = be16(header + 0x1A);
    g.sectorsPerCylinder = be16(header + 0x1C);
    g.cylinders = be16(header + 0x1E);
    g.sectorsPerBlock = be16(header + 0x20);
    g.skew = be16(header + 0x26);
    const bool sane = g.sectorsPerTrack != 0 && g.sectorsPerTrack <= 0x80 && g.sectorsPerCylinder != 0 &&
                      g.cylinders != 0 && g.sectorsPerBlock != 0 &&
                      (g.sectorsPerCylinder == g.sectorsPerTrack || g.sectorsPerCylinder == 2 * g.sectorsPerTrack) &&
                      g.sectorsPerCylinder <= kTableMax;
    if (!sane) failGeometry(g);
    // The sector size follows from this one combination of fields; other geometries keep the
    // default of FloppyGeometry.
    if (g.sectorsPerTrack == 10 && g.sectorsPerBlock == 1 && g.skew == 2) g.sectorSize = 2048;
    std::memcpy(g.table.data(), header + 0x28, g.sectorsPerCylinder);
    // A damaged table is replaced where the geometry has a usual one, and the flag makes the
    // checker report it. Otherwise the image is refused, since its sectors cannot be placed.
    if (!isPermutation(g)) {
        if (!usualTable(g.sectorsPerTrack, g.sectorsPerCylinder, g.table))
            fail(CheckForm::FloppyBadTable, {}, "header");
        g.tableReplaced = true;
    }
    // The map starts in block 0, so a disk without blocks cannot be opened.
    if (g.Blocks() == 0) failGeometry(g);
    return g;
}

namespace {

class FloppyMedium : public Medium {
public:
    // Raises on a cut header, a bad geometry or an incomplete map, so a constructed medium has a
    // map entry for each of its blocks. The block size and count must be set before loadMap, which
    // uses both.
    explicit FloppyMedium(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {
        const std::uint64_t size = source_->size();
        std::array<std::uint8_t, kHeaderBytes> head{};
        if (size < kHeaderBytes || source_->readAt(0, head.data(), kHeaderBytes) != kHeaderBytes) {
            fail(CheckForm::FloppyHeaderCut, {Number(std::min<std::uint64_t>(size, kHeaderBytes))}, "header");
        }
        std::memcpy(header_.data(), head.data(), kHeaderBytes);
        g_ = ParseFloppyGeometry(head.data());
        blockSize_ = g_.BlockSize();
        blocks_ = g_.Blocks();
        loadMap();
        // Stored as whole sectors plus remaining bytes, and the first 64-byte record is included.
        // With 2048-byte sectors, 1 sector and 128 bytes make 2176 bytes: 34 records, of which 33
        // are entries.
        rootLength_ = std::uint64_t{be16(header_.data() + 0x22)} * g_.sectorSize + be16(header_.data() + 0x24);
    }

    MediumKind Kind() const override { return MediumKind::Floppy; }

    // The root has no directory entry of its own, so a header is made up for it: the length in its
    // first four bytes and type 255, a QDOS directory, in byte 5.
    MediumEntry Root() override {
        MediumEntry root;
        putBe32(root.header.bytes().data(), static_cast<std::uint32_t>(std::min<std::uint64_t>(rootLength_, ~0u)));
        root.header.bytes()[5] = 255;
        root.ref = kRootFile;
        return root;
    }

    // The cursor's callbacks keep this medium and bounds by pointer, so both must outlive it. For
    // the root the length comes from the disk header, not from the entry passed in.
    std::unique_ptr<DirectoryCursor> OpenDirectory(const MediumEntry& dir, WalkBounds* bounds) override {
        const std::uint64_t file = dir.ref;
        const std::uint64_t length = file == kRootFile ? rootLength_ : dir.header.length();
        // Also catches kNoFile, which is larger than any file number, before the cast to 32 bits
        // would cut it.
        if (file > kLastFile) throwNoFile(dir.header);
        const auto f = static_cast<std::uint32_t>(file);
        const bool root = f == kRootFile;
        // A directory can have no more blocks than a 12-bit block number can count or the disk
        // holds, so that is the limit given beside its length.
        return std::make_unique<BlockDirectoryCursor>(
            length, blockSize_, std::min(kBlocksPerFile, blocks_),
            [this, f](std::uint32_t index, std::uint8_t* out) { fetch(f, index, out); },
            [root](std::uint32_t slot, const QdosHeader& e) -> std::uint64_t {
                // Slots count from 0 behind the first record, so slot 0 is file 1 and slot 0x7FE
                // is the last with a number.
                if (root) return slot + 1 <= kLastRootSlot ? slot + 1 : kNoFile;
                const std::uint32_t word = e.firstCluster();
                // Elsewhere the entry stores its file number plus one: word 6 is file 5. Words 0
                // and 1 are refused, as 1 would lead back to the root.
                return word >= 2 && word - 1 <= kLastFile ? word - 1 : kNoFile;
            },
            [this, f, bounds](std::uint32_t index) {
                // Disk block numbers are claimed because they mean the same in all directories. A
                // block missing from the map raises in locate before anything is claimed.
                if (bounds != nullptr) bounds->Claim(locate(f, index));
            },
            [length] {
                throw BilingualError::Of(
                    {"image de disquette QL : la longueur de répertoire {} dépasse ce que contient le "
                     "disque",
                     "QL floppy image: the directory length {} is more than the disk holds"},
                    length);
            });
    }

    // The second callback only locates a block, so the map and the end of the image can be tested
    // without reading data. The reader must not outlive this medium.
    std::unique_ptr<EntryReader> OpenData(const MediumEntry& file) override {
        if (file.ref > kLastFile) throwNoFile(file.header);
        const auto f = static_cast<std::uint32_t>(file.ref);
        return std::make_unique<BlockFileReader>(
            file.header.length(), blockSize_,
            [this, f](std::uint32_t index, std::uint8_t* out) { fetch(f, index, out); },
            [this, f](std::uint32_t index) { locate(f, index); });
    }

    std::vector<MediumFact> Facts() const override;
    CheckReport Check(const CheckCallbacks& callbacks) override;
    ByteSource& Source() override { return *source_; }

    std::optional<std::uint64_t> ListedNumber(const MediumEntry& entry) const override {
        if (entry.ref == kNoFile) return std::nullopt;
        return entry.ref;
    }

    MediumSpace Space() override {
        MediumSpace space;
        space.unitSize = g_.sectorSize;
        space.units = g_.Sectors();
        // The low four bits of the file number do not matter here: 0xFD0 to 0xFDF all mark a free
        // block. scanMap uses the same test.
        for (const MapEntry& e : map_) space.freeUnits += e.file >> 4 == 0xFD ? g_.sectorsPerBlock : 0;
        return space;
    }

    // The medium block holding block `index` of file f; raises when the map
    // has none or it lies past the end of the image.
    std::uint32_t locate(std::uint32_t f, std::uint32_t index) const {
        // An index of 0x1000 or more is treated as missing, because its key would run into that of
        // another file.
        const auto it = index < kBlocksPerFile ? first_.find(pairKey(f, index)) : first_.end();
        if (it == first_.end()) {
            throw BilingualError::Of({"image de disquette QL : le bloc {} du fichier {} n'est pas dans la carte",
                                      "QL floppy image: block {} of file {} is not in the map"},
                                     index, hex3(f));
        }
        // The map can name a block that a shortened image no longer contains, so being in the map
        // is not enough.
        if (!blockInImage(it->second)) {
            throw BilingualError::Of(
                {"image de disquette QL tronquée : le bloc {} du fichier {} est le bloc {} du disque, "
                 "au-delà de la fin de l'image",
                 "QL floppy image cut short: block {} of file {} is disk block {}, past the end of the "
                 "image"},
                index, hex3(f), it->second);
        }
        return it->second;
    }

    void fetch(std::uint32_t f, std::uint32_t index, std::uint8_t* out) { readBlock(locate(f, index), out); }

    // Tests sector by sector, because table and skew scatter a block over the cylinder and its
    // last sector need not lie furthest into the image.
    bool blockInImage(std::uint32_t b) const {
        for (std::uint32_t s = 0; s < g_.sectorsPerBlock; ++s) {
            const std::uint64_t at = g_.SectorOffset(std::uint64_t{b} * g_.sectorsPerBlock + s);
            if (at + g_.sectorSize > source_->size()) return false;
        }
        return true;
    }

    // Reads medium block b (in the image) into out, sector by sector.
    void readBlock(std::uint32_t b, std::uint8_t* out) {
        // The buffer must hold a whole block. Sectors are put together in logical order, wherever
        // they lie in the image; a short read raises and leaves the buffer partly filled.
        for (std::uint32_t s = 0; s < g_.sectorsPerBlock; ++s) {
            const std::uint64_t at = g_.SectorOffset(std::uint64_t{b} * g_.sectorsPerBlock + s);
            if (source_->readAt(at, out + std::size_t{s} * g_.sectorSize, g_.sectorSize) != g_.sectorSize) {
                throw BilingualError::Of(
                    {"image de disquette QL tronquée : le bloc {} du disque est au-delà de la fin de "
                     "l'image",
                     "QL floppy image cut short: disk block {} is past the end of the image"},
                    b);
            }
        }
    }

    [[noreturn]] static void throwNoFile(const QdosHeader& header) {
        throw BilingualError::Of({"image de disquette QL : l'entrée n'a pas de numéro de fichier (mot {})",
                                  "QL floppy image: the entry has no file number (word {})"},
                                 header.firstCluster());
    }

    // The map: blocks_ entries from byte 0x60 of the leading map blocks.
    void loadMap() {
        // For 480 blocks this is 96 + 1440 = 1536 bytes.
        const std::uint64_t need = kMapStart + 3ull * blocks_;
        std::vector<std::uint8_t> bytes(blockSize_);
        auto load = [&](std::uint32_t b) {
            std::vector<std::uint8_t> block(blockSize_);
            try {
                readBlock(b, block.data());
            } catch (const BilingualError&) {
                // Replaces the plain read error with one that carries a finding, so that a check
                // can report it.
                fail(CheckForm::FloppyMapCut, {Number(b)}, "map");
            }
            return block;
        };
        // Block 0 is read without asking the map, since the map's own entries begin in it.
        bytes = load(0);
        mapBlocks_ = 1;
        // The map describes its own extent. Block 1 is added only if its entry, at byte 99, is
        // already loaded and reads file 0xF80, block 1; then block 2 is tried in the same way. The
        // first entry that does not fit ends the map.
        while (mapBlocks_ < blocks_ && kMapStart + 3ull * mapBlocks_ + 3 <= bytes.size()) {
            const MapEntry e = decode(bytes.data() + kMapStart + 3 * mapBlocks_);
            if (e.file != kMapFile || e.block != mapBlocks_) break;
            const std::vector<std::uint8_t> more = load(mapBlocks_);
            bytes.insert(bytes.end(), more.begin(), more.end());
            ++mapBlocks_;
        }
        // Must come before the decoding loop, which reads three bytes for each block without
        // testing the size again.
        if (need > bytes.size()) {
            fail(CheckForm::FloppyMapTooSmall, {Number(blocks_), Number(need), Number(bytes.size())}, "map");
        }
        map_.resize(blocks_);
        for (std::uint32_t b = 0; b < blocks_; ++b) {
            map_[b] = decode(bytes.data() + kMapStart + 3ull * b);
            // emplace keeps the value already there, and b rises, so the lowest disk block wins
            // when two claim the same pair. Special marks above kLastFile stay out of the index.
            if (map_[b].file <= kLastFile) first_.emplace(pairKey(map_[b].file, map_[b].block), b);
        }
    }

    std::unique_ptr<ByteSource> source_;
    // Kept raw, because Facts and the checker read further words from it.
    std::array<std::uint8_t, kHeaderBytes> header_{};
    FloppyGeometry g_;
    std::uint32_t blockSize_ = 0;
    std::uint32_t blocks_ = 0;
    // Number of leading blocks that hold the map; a map mark at or beyond it is reported as stray.
    std::uint32_t mapBlocks_ = 0;
    std::uint64_t rootLength_ = 0;
    // Indexed by disk block, with blocks_ entries.
    std::vector<MapEntry> map_;
    // (file, block) -> the lowest-numbered medium block the map gives it.
    std::unordered_map<std::uint32_t, std::uint32_t> first_;

    friend class FloppyChecker;
};

// Sector counts are shown as the header stores them, even where the checker finds that the map
// disagrees.
std::vector<MediumFact> FloppyMedium::Facts() const {
    const bool dd = std::memcmp(header_.data(), "QL5A", 4) == 0;
    // The mark tells DD from the other two densities, and the sector size then separates ED from
    // HD.
    const char* density = dd ? "DD" : g_.sectorSize == 2048 ? "ED" : "HD";
    const auto word = [this](std::size_t at) { return std::to_string(be16(header_.data() + at)); };
    return {
        {{"Nom du support", "Medium name"}, std::string(reinterpret_cast<const char*>(header_.data() + 4), 10), true},
        {{"Densité", "Density"}, density},
        {{"Secteurs", "Sectors"}, word(0x18), false, true},
        {{"Secteurs libres", "Free sectors"}, word(0x14)},
        {{"Secteurs en bon état", "Good sectors"}, word(0x16)},
        {{"Taille d'un secteur (octets)", "Sector size (bytes)"}, std::to_string(g_.sectorSize), false, true},
        {{"Secteurs par piste", "Sectors per track"}, std::to_string(g_.sectorsPerTrack)},
        {{"Faces", "Sides"}, std::to_string(g_.sectorsPerCylinder / g_.sectorsPerTrack)},
        {{"Cylindres", "Cylinders"}, std::to_string(g_.cylinders)},
        {{"Secteurs par bloc", "Sectors per block"}, std::to_string(g_.sectorsPerBlock)},
    };
}

// The check of a floppy: the header against the geometry and the map, the
// map's special marks, and every file and directory reachable from the
// root against its blocks; it reads only the header, the map and the
// directories (and the blocks claimed twice).
class FloppyChecker {
public:
    FloppyChecker(FloppyMedium& medium, const CheckCallbacks& callbacks) : m_(medium), callbacks_(callbacks) {}

    // The order matters: scanMap fills byFile_ for the walk, and the walk fills owners_ for the
    // last two steps. A cancelled walk returns before them and leaves complete unset, because
    // files it had not reached would look lost.
    CheckReport Run() {
        report_.medium = MediumKind::Floppy;
        report_.units = CheckUnits::Blocks;
        report_.clusters = m_.blocks_;
        report_.clusterSize = m_.blockSize_;
        report_.mapClusters = m_.mapBlocks_;
        checkHeader();
        scanMap();
        walkRoot();
        if (report_.cancelled) return report_;
        checkClaims();
        checkLost();
        report_.complete = true;
        return report_;
    }

private:
    struct Owner {
        std::string path;  // "" for the root
        bool directory = false;
    };

    void add(Severity s, CheckForm form, std::vector<CheckValue> values, std::string place, bool isPath = false) {
        report_.findings.push_back(Finding(s, form, std::move(values), std::move(place), isPath));
    }

    void checkHeader() {
        const std::uint8_t* h = m_.header_.data();
        if (m_.g_.tableReplaced) add(Severity::Warning, CheckForm::FloppyTableReplaced, {}, "header");
        if (m_.source_->size() < m_.g_.ImageBytes()) {
            add(Severity::Error, CheckForm::FloppyImageCut,
                {ByteCount(m_.source_->size()), ByteCount(m_.g_.ImageBytes())}, "image file");
        }
        // The header's total is compared with the geometry, which is what the reading code goes
        // by.
        if (be16(h + 0x18) != m_.g_.Sectors()) {
            add(Severity::Warning, CheckForm::FloppyTotalSectors, {Number(be16(h + 0x18)), Number(m_.g_.Sectors())},
                "header");
        }
    }

    // Sorts the map's entries by kind and collects the blocks of ordinary files, in rising disk
    // order, for the later steps.
    void scanMap() {
        std::uint64_t free = 0;
        std::set<std::uint32_t> unknown;
        for (std::uint32_t b = 0; b < m_.blocks_; ++b) {
            const MapEntry e = m_.map_[b];
            if (e.file >> 4 == 0xFD) {
                ++free;
            } else if (e.file == kMapFile) {
                if (b >= m_.mapBlocks_) add(Severity::Warning, CheckForm::FloppyStrayMapMark, {Number(b)}, "map");
            } else if (e.file <= kLastFile) {
                byFile_[e.file].emplace_back(e.block, b);
            } else if (e.file != kBadFile && e.file != kAbsentFile && unknown.insert(e.file).second) {
                add(Severity::Warning, CheckForm::FloppyUnknownFile, {Number(b), Text(hex3(e.file))}, "map");
            }
        }
        report_.freeClusters = static_cast<std::uint32_t>(free);
        const std::uint64_t field = be16(m_.header_.data() + 0x14);
        // The header counts free sectors and the map free blocks: 10 free blocks of 3 sectors must
        // match a field of 30.
        if (field != free * m_.g_.sectorsPerBlock) {
            add(Severity::Warning, CheckForm::FloppyFreeSectors, {Number(field), Number(free * m_.g_.sectorsPerBlock)},
                "header");
        }
    }

    void walkRoot() {
        const std::uint8_t* h = m_.header_.data();
        const std::uint32_t bytePart = be16(h + 0x24);
        // The byte part is what is left after whole sectors, so it has to be smaller than a
        // sector.
        if (bytePart >= m_.g_.sectorSize) {
            add(Severity::Error, CheckForm::FloppyRootBytePart, {Number(bytePart), Number(m_.g_.sectorSize)},
                "root directory");
        }
        if (m_.rootLength_ < kRecord || m_.rootLength_ % kRecord != 0) {
            add(Severity::Error, CheckForm::DirectoryLength, {Number(m_.rootLength_)}, "root directory");
        }
        // Without an owner for file 0, checkLost would count the root's own blocks as lost.
        owners_[kRootFile] = Owner{"", true};
        checkBlocks(kRootFile, m_.rootLength_, "root directory", false);
        // One record comes before the entries, so fewer than two records mean an empty directory.
        // The test also keeps the slot count in listDirectory from wrapping below zero.
        if (m_.rootLength_ >= 2 * kRecord) listDirectory(kRootFile, m_.rootLength_, "", "", 0);
    }

    // Blocks 0 ... n-1 of file f are in the map and in the image; none past them.
    void checkBlocks(std::uint32_t f, std::uint64_t length, const std::string& place, bool isPath) {
        // If n is 2 and the map has blocks 0, 0 and 3 for the file, the second 0 is skipped, 3
        // counts as extra and block 1 is reported missing.
        const std::uint64_t n = BlocksFor(length, m_.blockSize_);
        auto& blocks = byFile_[f];
        // Sorting by index, then disk block, puts the block that locate would choose ahead of its
        // duplicates.
        std::sort(blocks.begin(), blocks.end());
        std::set<std::uint32_t> present;
        std::uint64_t extra = 0;
        bool pastShown = false;
        for (const auto& [index, b] : blocks) {
            if (index >= n) {
                ++extra;
                continue;
            }
            // Duplicates are left to checkClaims, which names both blocks.
            if (!present.insert(index).second) continue;
            if (!pastShown && !m_.blockInImage(b)) {
                add(Severity::Error, CheckForm::BlockPastImage, {Number(index), Number(b)}, place, isPath);
                pastShown = true;
            }
        }
        // Stops at the first gap, so even a huge false length costs at most one step more than the
        // blocks present.
        for (std::uint64_t j = 0; j < n; ++j) {
            if (present.count(static_cast<std::uint32_t>(j)) == 0) {
                add(Severity::Error, CheckForm::BlockMissing, {Number(length), BlockCount(n), Number(j)}, place,
                    isPath);
                break;
            }
        }
        if (extra > 0) {
            add(Severity::Warning, CheckForm::ExtraBlocks, {BlockCount(extra), BlockCount(n), Number(length)}, place,
                isPath);
        }
        // Counts all blocks the map gives the file, extra and duplicate ones included.
        report_.usedClusters += static_cast<std::uint32_t>(blocks.size());
        if (!blocks.empty()) ++report_.chains;
    }

    // Checks the entries of one directory, then goes down into its subdirectories. The length must
    // be at least two records; both callers see to that. name is the directory's full stored name,
    // which its entries should carry as a prefix.
    void listDirectory(std::uint32_t f, std::uint64_t length, const std::string& path, const std::string& name,
                       int depth) {
        ++report_.directories;
        // Limited to the records that 4096 blocks can hold, whatever length the entry claims.
        const std::uint64_t slots = std::min<std::uint64_t>(length / kRecord - 1, kBlocksPerFile * m_.blockSize_ / 64);
        std::vector<std::uint8_t> block(m_.blockSize_);
        std::int64_t loaded = -1;
        struct Sub {
            std::uint32_t file;
            std::uint64_t length;
            std::string path, name;
        };
        // Subdirectories wait until this directory is finished, so its own entries claim their
        // file numbers first.
        std::vector<Sub> subs;
        for (std::uint64_t k = 1; k <= slots; ++k) {
            const std::uint64_t at = k * kRecord;
            // Records are read in order, so a block is fetched once. With 1536-byte blocks, record
            // 24 starts at byte 1536, the beginning of block 1.
            const auto index = static_cast<std::int64_t>(at / m_.blockSize_);
            if (index != loaded) {
                try {
                    m_.fetch(f, static_cast<std::uint32_t>(index), block.data());
                } catch (const QlwaError&) {
                    break;  // the missing or cut block is a finding of checkBlocks
                }
                loaded = index;
            }
            const QdosHeader e(block.data() + at % m_.blockSize_);
            if (IsEmptyEntry(e)) continue;
            const std::string placeOfDir = path.empty() ? "root directory" : path;
            const bool dirIsPath = !path.empty();
            if (e.nameLength() == 0) {
                add(Severity::Error, CheckForm::NoName, {Number(k), Number(e.length())}, placeOfDir, dirIsPath);
                // An entry dropped here or at the tests below owns no file number, so blocks the
                // map gives that file count as lost unless another entry claims it.
                continue;
            }
            const std::string entryName = EntryName(e);
            const std::string entryPath = path.empty() ? EscapedName(entryName) : path + "/" + EscapedName(entryName);
            ++report_.entries;
            if (e.nameLength() > QdosHeader::kNameField) {
                add(Severity::Error, CheckForm::NameTooLong, {Number(e.nameLength())}, entryPath, true);
            }
            if (e.length() < kRecord) {
                add(Severity::Error, CheckForm::LengthBelowHeader, {Number(e.length())}, entryPath, true);
                continue;
            }
            std::uint32_t file = 0;
            const std::uint32_t word = e.firstCluster();
            if (f == kRootFile) {
                if (k > kLastRootSlot) continue;
                file = static_cast<std::uint32_t>(k);
                // In the root the position decides and the stored word is only compared: record 5
                // is file 5 and should hold 0 or 6. A different word is therefore just a warning.
                if (word != 0 && word != k + 1) {
                    add(Severity::Warning, CheckForm::FloppyFileNumberStale, {Number(word), Number(k + 1)}, entryPath,
                        true);
                }
            } else {
                // Stored names hold the whole directory prefix: an entry of games should begin
                // with games_.
                if (entryName.rfind(name + "_", 0) != 0)
                    add(Severity::Warning, CheckForm::NoPrefix, {}, entryPath, true);
                if (word < 2 || word - 1 > kLastFile) {
                    add(Severity::Error, CheckForm::FloppyFileNumberWord, {Number(word)}, entryPath, true);
                    continue;
                }
                file = word - 1;
            }
            // The first entry to claim a number keeps it. Skipping later ones also ends loops,
            // since a directory that names one of its ancestors is not walked again.
            const auto known = owners_.find(file);
            if (known != owners_.end()) {
                CheckFinding twice =
                    Finding(Severity::Error, CheckForm::FloppyFileNumberTwice, {Text(hex3(file))}, entryPath, true);
                twice.otherPath = known->second.path.empty() ? "/" : known->second.path;
                report_.findings.push_back(std::move(twice));
                continue;
            }
            const bool directory = IsDirectoryEntry(e);
            owners_[file] = Owner{entryPath, directory};
            checkBlocks(file, e.length(), entryPath, true);
            if (directory) {
                if (e.length() % kRecord != 0) {
                    add(Severity::Error, CheckForm::DirectoryLength, {Number(e.length())}, entryPath, true);
                }
                subs.push_back({file, e.length(), entryPath, entryName});
            }
        }
        // Asked once for each directory, after its entries and before its subdirectories.
        if (callbacks_.progress && !callbacks_.progress({report_.directories, report_.entries})) {
            report_.cancelled = true;
            return;
        }
        for (const Sub& sub : subs) {
            if (WalkBounds::TooDeep(depth + 1)) {
                add(Severity::Error, CheckForm::NestedTooDeep, {}, sub.path, true);
                continue;
            }
            if (sub.length >= 2 * kRecord) listDirectory(sub.file, sub.length, sub.path, sub.name, depth + 1);
            // Lets a cancellation deep in the tree end the loops of all the directories above it.
            if (report_.cancelled) return;
        }
    }

    // Pairs the map gives more than one block.
    void checkClaims() {
        for (auto& [file, blocks] : byFile_) {
            // Sorted again because checkBlocks has sorted only the files that the walk reached.
            std::sort(blocks.begin(), blocks.end());
            for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
                if (blocks[i].first != blocks[i + 1].first) continue;
                const std::uint32_t index = blocks[i].first;
                // The lower block is the one locate uses, so the higher one is what readers do not
                // see.
                const std::uint32_t low = blocks[i].second;
                const std::uint32_t high = blocks[i + 1].second;
                const auto owner = owners_.find(file);
                const bool known = owner != owners_.end();
                const std::string place = !known                       ? "map"
                                          : owner->second.path.empty() ? "root directory"
                                                                       : owner->second.path;
                const bool isPath = known && !owner->second.path.empty();
                // Tested from left to right, so the higher block is read from the image only for
                // block 0 of a known directory.
                if (known && owner->second.directory && index == 0 && zeroBlock(high)) {
                    add(Severity::Error, CheckForm::FloppyClaimedTwiceTool,
                        {Number(index), Text(hex3(file)), Number(high), Number(low)}, place, isPath);
                } else {
                    add(Severity::Error, CheckForm::FloppyClaimedTwice,
                        {Number(index), Text(hex3(file)), Number(low), Number(high)}, place, isPath);
                }
                while (i + 1 < blocks.size() && blocks[i + 1].first == index) ++i;
            }
        }
    }

    bool zeroBlock(std::uint32_t b) {
        std::vector<std::uint8_t> bytes(m_.blockSize_);
        try {
            m_.readBlock(b, bytes.data());
        } catch (const QlwaError&) {
            // A block that cannot be read does not count as zero, so the general finding is used.
            return false;
        }
        return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t x) { return x == 0; });
    }

    // Needs the finished walk: lost blocks belong to ordinary file numbers without an owner. Free,
    // bad and map marks are not in byFile_ and so do not count.
    void checkLost() {
        std::vector<std::uint32_t> lost;
        for (const auto& [file, blocks] : byFile_) {
            if (owners_.count(file) != 0) continue;
            for (const auto& pair : blocks) lost.push_back(pair.second);
        }
        // The blocks come grouped by file, and sorting brings them into disk order before they are
        // written as ranges.
        std::sort(lost.begin(), lost.end());
        report_.lostClusters = static_cast<std::uint32_t>(lost.size());
        if (!lost.empty()) {
            add(Severity::Warning, CheckForm::LostBlocks, {BlockCount(lost.size()), Text(RangesText(lost))}, "blocks");
        }
    }

    FloppyMedium& m_;
    const CheckCallbacks& callbacks_;
    CheckReport report_;
    // File number -> (block within the file, medium block), from the map.
    std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> byFile_;
    // File number to the entry that first claimed it; file 0 is the root.
    std::map<std::uint32_t, Owner> owners_;
};

// A new checker for each call, so no tables carry over from an earlier check.
CheckReport FloppyMedium::Check(const CheckCallbacks& callbacks) { return FloppyChecker(*this, callbacks).Run(); }

}  // namespace

std::unique_ptr<Medium> OpenFloppyMedium(std::unique_ptr<ByteSource> source) {
    return std::make_unique<FloppyMedium>(std::move(source));
}

CheckReport CheckFloppyImage(ByteSource& source, const CheckCallbacks& callbacks) {
    try {
        // The wrapper leaves the source with the caller, although the medium owns the wrapper.
        return OpenFloppyMedium(std::make_unique<BorrowedSource>(source))->Check(callbacks);
    } catch (const BilingualError& e) {
        // Only errors with a finding become a report; others pass on to the caller.
        if (!e.Finding()) throw;
        return UnopenedReport(e);
    }
}

namespace {

// Judges by the leading bytes already read, with got guarding a short head. A damaged floppy is
// still claimed, so its own error is the one shown.
bool bidFloppy(ByteSource&, const std::uint8_t* head, std::size_t got) {
    return got >= 4 && (std::memcmp(head, "QL5A", 4) == 0 || std::memcmp(head, "QL5B", 4) == 0);
}

}  // namespace

const MediumBidder& FloppyBidder() {
    // Built at the first call and shared afterwards, so the reference stays valid for callers that
    // keep it.
    static const MediumBidder bidder{MediumKind::Floppy, bidFloppy, OpenFloppyMedium, CheckFloppyImage};
    return bidder;
}

}  // namespace ondrel

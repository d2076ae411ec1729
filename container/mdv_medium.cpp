/*
 * Reads a microdrive cartridge image, a fixed run of slots that each have room for one sector with
 * its headers, data and checksums. Opening finds the slot of sector 0, copies the map from it and
 * indexes the map by file and block. After that a read goes from file and block to sector
 * (locate), from sector to slot (SlotOf) and from slot to bytes (readData). Cursors and readers
 * hold callbacks into the medium, so it must outlive them. The check scans its own copy of the
 * image but shares the medium's map and slot lookup.
 */
#include "container/mdv_medium.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>

#include "container/block_medium.h"
#include "container/bytes.h"
#include "container/medium_bidders.h"
#include "container/path_text.h"
#include "container/walk_bounds.h"

namespace ondrel {

namespace {

using namespace block_medium;
using namespace mdv_slot;

constexpr std::uint32_t kRecord = 64;
constexpr std::uint32_t kSectors = 256;  // map entries; sectors 0-254 exist
constexpr std::uint32_t kDirectoryFile = 0x00;
constexpr std::uint32_t kLastFile = 0xF7;
constexpr std::uint8_t kMapFile = 0xF8;
constexpr std::uint8_t kVacant = 0xFD;
constexpr std::uint8_t kUnavailable = 0xFF;
// A block number is one byte in the map, so a file has at most blocks 0 to 255.
constexpr std::uint32_t kBlocksPerFile = 256;
// Lies above kLastFile, so OpenDirectory and OpenData refuse an entry that carries it.
constexpr std::uint64_t kNoFile = ~std::uint64_t{0};
// Both markers are negative to stay apart from real slots, which start at 0: kUnknown means not
// looked up yet, kNoSlot means looked for and not found.
constexpr std::int32_t kUnknown = -2;
constexpr std::int32_t kNoSlot = -1;

constexpr Bilingual kMdvKind{"image de microdrive", "microdrive image"};

// Raises the error with a finding inside, which lets CheckMdvImage report an image that does not
// open instead of passing the exception on.
[[noreturn]] void fail(CheckForm form, std::vector<CheckValue> values, const char* place) {
    throw BilingualError::OfFinding(kMdvKind, Finding(Severity::Error, form, std::move(values), place));
}

constexpr std::array<std::uint8_t, 13> kPreamble = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};

// A read cut short by the end of the source counts as no match.
bool preambleAt(ByteSource& source, std::uint64_t at) {
    std::array<std::uint8_t, kPreamble.size()> bytes{};
    return source.readAt(at, bytes.data(), bytes.size()) == bytes.size() && bytes == kPreamble;
}

// Checksums are stored low byte first, unlike the directory length, which is read with be32.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Needs a block below 256: file 2, block 256 would give 768, the key of file 3, block 0.
std::uint32_t pairKey(std::uint32_t file, std::uint32_t block) { return file << 8 | block; }

// An open cartridge. The map, the name and the root length are set by the constructor and stay as
// they are; slots_ and scanned_ fill in as sectors are asked for, so even a read can change the
// object.
class MdvMedium : public Medium {
public:
    // The steps build on each other: the size check makes sure the slots lie within the image,
    // SlotOf then finds the map, the map gives the index, and the index finds the directory block.
    explicit MdvMedium(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {
        const std::uint64_t size = source_->size();
        if (size < kMdvImageSize) fail(CheckForm::MdvCut, {Number(size), Number(kMdvImageSize)}, "image file");
        if (size > kMdvImageSize) fail(CheckForm::MdvSize, {Number(size), Number(kMdvImageSize)}, "image file");
        // Must come before the first SlotOf: the zeros the array starts with would read as slot 0
        // for each sector.
        slots_.fill(kUnknown);
        const std::int32_t mapSlot = SlotOf(0);
        if (mapSlot == kNoSlot) fail(CheckForm::MdvNoMap, {}, "map");
        readData(static_cast<std::uint32_t>(mapSlot), map_.data());
        // The map's entry for sector 0 describes the map's own sector, so it has to read file
        // 0xF8, block 0.
        if (map_[0] != kMapFile || map_[1] != 0) fail(CheckForm::MdvNotAMap, {Number(map_[0]), Number(map_[1])}, "map");
        std::array<std::uint8_t, 14> name{};
        source_->readAt(std::uint64_t{kMdvSlotSize} * static_cast<std::uint32_t>(mapSlot) + kMediumName, name.data(),
                        name.size());
        name_.assign(reinterpret_cast<const char*>(name.data()), 10);
        // Runs downwards so that the lowest sector wins: if sectors 7 and 40 both claim file 3,
        // block 0, 40 is stored first and 7 replaces it. The map's own, vacant and unavailable
        // sectors lie above kLastFile and stay out of the index.
        for (std::uint32_t m = kSectors; m-- > 0;) {
            const std::uint8_t file = map_[2 * m];
            if (file <= kLastFile) first_[pairKey(file, map_[2 * m + 1])] = m;
        }
        std::vector<std::uint8_t> dir(kDataSize);
        try {
            fetch(kDirectoryFile, 0, dir.data());
        } catch (const QlwaError&) {
            fail(CheckForm::MdvNoDirectory, {}, "root directory");
        }
        // The directory file begins with its own header, whose first four bytes are the length.
        rootLength_ = be32(dir.data());
    }

    MediumKind Kind() const override { return MediumKind::Microdrive; }

    // No directory entry describes the root, so its header is made up from the stored length and
    // type byte 255.
    MediumEntry Root() override {
        MediumEntry root;
        putBe32(root.header.bytes().data(), rootLength_);
        root.header.bytes()[5] = 255;
        root.ref = kDirectoryFile;
        return root;
    }

    std::unique_ptr<DirectoryCursor> OpenDirectory(const MediumEntry& dir, WalkBounds* bounds) override {
        // Compared at 64 bits before the narrowing below, so a large value cannot shrink into a
        // valid file number.
        if (dir.ref > kLastFile) throwNoFile();
        const auto f = static_cast<std::uint32_t>(dir.ref);
        // The root's length comes from the cartridge, whatever the entry passed in says.
        const std::uint64_t length = f == kDirectoryFile ? rootLength_ : dir.header.length();
        return std::make_unique<BlockDirectoryCursor>(
            length, kDataSize, kBlocksPerFile,
            [this, f](std::uint32_t index, std::uint8_t* out) { fetch(f, index, out); },
            [](std::uint32_t slot, const QdosHeader&) -> std::uint64_t {
                // Slot 0 is file 1 and slot 246 is file 247; from slot 247 on no file number is
                // left and the entry gets kNoFile.
                return slot + 1 <= kLastFile ? slot + 1 : kNoFile;
            },
            [this, f, bounds](std::uint32_t index) {
                // Claims go by sector number. With null bounds the lookup is skipped too.
                if (bounds != nullptr) bounds->Claim(locate(f, index));
            },
            [length] {
                throw BilingualError::Of(
                    {"image de microdrive : la longueur de répertoire {} dépasse ce que contient la "
                     "cartouche",
                     "microdrive image: the directory length {} is more than the cartridge holds"},
                    length);
            });
    }

    std::unique_ptr<EntryReader> OpenData(const MediumEntry& file) override {
        if (file.ref > kLastFile) throwNoFile();
        const auto f = static_cast<std::uint32_t>(file.ref);
        // The first callback reads a block, the second looks it up without reading its data and
        // throws if it is missing.
        return std::make_unique<BlockFileReader>(
            file.header.length(), kDataSize,
            [this, f](std::uint32_t index, std::uint8_t* out) { fetch(f, index, out); },
            [this, f](std::uint32_t index) { locate(f, index); });
    }

    std::vector<MediumFact> Facts() const override {
        std::uint32_t good = 0;
        std::uint32_t free = 0;
        for (std::uint32_t m = 0; m < kSectors; ++m) {
            // A vacant sector counts as good and as free: 200 file sectors, the map, 20 vacant and
            // 35 unavailable ones give 221 good and 20 free.
            good += map_[2 * m] != kUnavailable;
            free += map_[2 * m] == kVacant;
        }
        return {{{"Nom du support", "Medium name"}, name_, true},
                {{"Secteurs en bon état", "Good sectors"}, std::to_string(good)},
                {{"Secteurs libres", "Free sectors"}, std::to_string(free)}};
    }

    CheckReport Check(const CheckCallbacks& callbacks) override;
    ByteSource& Source() override { return *source_; }

    std::optional<std::uint64_t> ListedNumber(const MediumEntry& entry) const override {
        if (entry.ref == kNoFile) return std::nullopt;
        return entry.ref;
    }

    MediumSpace Space() override {
        MediumSpace space;
        space.unitSize = kDataSize;
        for (std::uint32_t m = 0; m < kSectors; ++m) {
            space.units += map_[2 * m] != kUnavailable;
            space.freeUnits += map_[2 * m] == kVacant;
        }
        return space;
    }

    [[noreturn]] static void throwNoFile() {
        throw BilingualError::Of({"image de microdrive : l'entrée est au-delà du dernier numéro de fichier, 247",
                                  "microdrive image: the entry lies past the last file number, 247"});
    }

    // The slot that carries sector m: slot m when it does (as the images of
    // the companion tool have it), else the first slot that does.
    std::int32_t SlotOf(std::uint32_t m) {
        if (m >= kSectors) return kNoSlot;
        if (slots_[m] != kUnknown) return slots_[m];
        // The usual case costs one two-byte read and no scan. The test against kMdvSlots keeps a
        // sector number without a slot of its own from reading past the image.
        if (m < kMdvSlots && carries(m, m)) return slots_[m] = static_cast<std::int32_t>(m);
        if (!scanned_) {
            std::array<std::int32_t, kSectors> found{};
            found.fill(kNoSlot);
            // Runs downwards so that the lowest slot wins: with sector 5 in slots 3 and 90, 90 is
            // noted first and 3 replaces it.
            for (std::uint32_t s = kMdvSlots; s-- > 0;) {
                std::array<std::uint8_t, 2> h{};
                source_->readAt(std::uint64_t{kMdvSlotSize} * s + kHeaderFlag, h.data(), 2);
                if (h[0] == 0xFF) found[h[1]] = static_cast<std::int32_t>(s);
            }
            for (std::uint32_t n = 0; n < kSectors; ++n) {
                // Answers already given are kept, so a sector's slot does not change once SlotOf
                // has returned it. Sectors found nowhere get kNoSlot and are not searched for
                // again.
                if (slots_[n] == kUnknown) slots_[n] = found[n];
            }
            scanned_ = true;
        }
        return slots_[m];
    }

    bool carries(std::uint32_t slot, std::uint32_t m) {
        std::array<std::uint8_t, 2> h{};
        source_->readAt(std::uint64_t{kMdvSlotSize} * slot + kHeaderFlag, h.data(), 2);
        return h[0] == 0xFF && h[1] == m;
    }

    void readData(std::uint32_t slot, std::uint8_t* out) {
        source_->readAt(std::uint64_t{kMdvSlotSize} * slot + kData, out, kDataSize);
    }

    // The sector holding block `index` of file f.
    std::uint32_t locate(std::uint32_t f, std::uint32_t index) {
        // A larger index is turned away before pairKey, where it would run into the file number.
        const auto it = index < kBlocksPerFile ? first_.find(pairKey(f, index)) : first_.end();
        if (it == first_.end()) {
            throw BilingualError::Of(
                {"image de microdrive : le bloc {} du fichier {} manque : aucun secteur ne le contient",
                 "microdrive image: block {} of file {} is missing: no sector holds it"},
                index, f);
        }
        // The map can name a sector that no slot carries. Catching it here lets fetch use the slot
        // number without a test.
        if (SlotOf(it->second) == kNoSlot) {
            throw BilingualError::Of({"image de microdrive : le bloc {} du fichier {} est dans le secteur {}, qu'aucun "
                                      "emplacement ne contient",
                                      "microdrive image: block {} of file {} is in sector {}, which no slot holds"},
                                     index, f, it->second);
        }
        return it->second;
    }

    // Reads a whole sector even for a file's last block, so out needs room for kDataSize bytes.
    void fetch(std::uint32_t f, std::uint32_t index, std::uint8_t* out) {
        readData(static_cast<std::uint32_t>(SlotOf(locate(f, index))), out);
    }

    std::unique_ptr<ByteSource> source_;
    std::array<std::int32_t, kSectors> slots_{};
    bool scanned_ = false;
    std::array<std::uint8_t, kDataSize> map_{};
    std::string name_;
    std::uint32_t rootLength_ = 0;
    // (file, block) -> the lowest sector number the map gives it.
    std::map<std::uint32_t, std::uint32_t> first_;

    friend class MdvChecker;
};

// The check of a cartridge: every slot's headers and checksums, the map
// against the slots, the directory and every file against the map.
class MdvChecker {
public:
    // Keeps references to both, so the medium and the callbacks must live until Run returns.
    MdvChecker(MdvMedium& medium, const CheckCallbacks& callbacks) : m_(medium), callbacks_(callbacks) {}

    // The order matters: scanMap fills byFile_, checkDirectory uses it and fills owned_, and the
    // last two steps read owned_ to name files and to tell claimed sectors from lost ones.
    CheckReport Run() {
        image_.resize(kMdvImageSize);
        m_.source_->readAt(0, image_.data(), image_.size());
        report_.medium = MediumKind::Microdrive;
        report_.units = CheckUnits::Sectors;
        report_.clusterSize = kDataSize;
        report_.mapClusters = 1;
        scanSlots();
        scanMap();
        checkDirectory();
        // Asked once, after the directory. A false answer ends the check with the findings so far
        // and without setting complete.
        if (callbacks_.progress && !callbacks_.progress({report_.directories, report_.entries})) {
            report_.cancelled = true;
            return report_;
        }
        checkDataChecksums();
        checkLost();
        report_.complete = true;
        return report_;
    }

private:
    const std::uint8_t* slot(std::uint32_t s) const { return image_.data() + std::size_t{kMdvSlotSize} * s; }

    void add(Severity s, CheckForm form, std::vector<CheckValue> values, std::string place, bool isPath = false) {
        report_.findings.push_back(Finding(s, form, std::move(values), std::move(place), isPath));
    }

    void scanSlots() {
        std::array<std::int32_t, kSectors> seen{};
        seen.fill(kNoSlot);
        for (std::uint32_t s = 0; s < kMdvSlots; ++s) {
            const std::uint8_t* p = slot(s);
            if (p[kHeaderFlag] != 0xFF) {
                add(Severity::Warning, CheckForm::MdvSlotUnformatted, {Number(s), Number(p[kHeaderFlag])}, "tape");
                // Without the flag the slot's sector number and checksums mean nothing, so they
                // are not looked at.
                continue;
            }
            const std::uint8_t m = p[kSectorNumber];
            // seen keeps the first slot, so a third copy is reported against it as well. The last
            // value is the slot that reads use.
            if (seen[m] != kNoSlot) {
                const auto used = static_cast<std::uint32_t>(m_.SlotOf(m));
                add(Severity::Error, CheckForm::MdvSectorTwice,
                    {Number(m), Number(static_cast<std::uint32_t>(seen[m])), Number(s), Number(used)}, "tape");
            } else {
                seen[m] = static_cast<std::int32_t>(s);
            }
            const std::uint16_t header = MdvChecksum(p + kHeaderFlag, 14);
            if (le16(p + kHeaderChecksum) != header) {
                add(Severity::Warning, CheckForm::MdvHeaderChecksum,
                    {Number(s), Number(le16(p + kHeaderChecksum)), Number(header)}, "tape");
            }
            const std::uint16_t block = MdvChecksum(p + kFile, 2);
            if (le16(p + kBlockChecksum) != block) {
                add(Severity::Warning, CheckForm::MdvBlockChecksum,
                    {Number(s), Number(le16(p + kBlockChecksum)), Number(block)}, "tape");
            }
        }
    }

    void scanMap() {
        const auto& map = m_.map_;
        for (std::uint32_t m = 0; m < kSectors; ++m) {
            const std::uint8_t file = map[2 * m];
            const std::uint8_t block = map[2 * m + 1];
            if (file != kUnavailable) ++report_.clusters;
            if (file == kVacant) ++report_.freeClusters;
            if (file > kLastFile) continue;
            // Listed before the slot lookup, so a sector that no slot holds still counts as the
            // file's block and checkBlocks does not report it missing as well.
            byFile_[file].emplace_back(block, m);
            const std::int32_t s = m_.SlotOf(m);
            if (s == kNoSlot) {
                add(Severity::Error, CheckForm::MdvSectorAbsent, {Number(m), Number(block), Number(file)}, "map");
                continue;
            }
            const std::uint8_t* p = slot(static_cast<std::uint32_t>(s));
            // Reads go by the map, so a block header that disagrees with it is a warning and not
            // an error.
            if (p[kFile] != file || p[kBlock] != block) {
                add(Severity::Warning, CheckForm::MdvBlockHeader,
                    {Number(m), Number(p[kFile]), Number(p[kBlock]), Number(file), Number(block)}, "tape");
            }
        }
        for (auto& [file, blocks] : byFile_) {
            // Sorting puts claims on the same block side by side, lowest sector first, which is
            // the one first_ holds.
            std::sort(blocks.begin(), blocks.end());
            for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
                if (blocks[i].first != blocks[i + 1].first) continue;
                // A block claimed by sectors 7, 40 and 91 gives one finding that names 7 and 40,
                // then 7 again as the one in use; the loop below skips the rest.
                add(Severity::Error, CheckForm::MdvClaimedTwice,
                    {Number(blocks[i].first), Number(file), Number(blocks[i].second), Number(blocks[i + 1].second),
                     Number(blocks[i].second)},
                    "map");
                while (i + 1 < blocks.size() && blocks[i + 1].first == blocks[i].first) ++i;
            }
        }
    }

    // The data of sector m, or nothing when no slot holds it.
    const std::uint8_t* sectorData(std::uint32_t m) {
        const std::int32_t s = m_.SlotOf(m);
        // Points into image_, which must not be resized while the pointer is in use.
        return s == kNoSlot ? nullptr : slot(static_cast<std::uint32_t>(s)) + kData;
    }

    // Blocks 0 ... n-1 of file f are in the map; none past them.
    void checkBlocks(std::uint32_t f, std::uint64_t length, const std::string& place, bool isPath) {
        // With n = 3 and claims on blocks 0, 2, 2 and 5, block 1 is reported missing and block 5
        // as one extra; the doubled block 2 is left to scanMap.
        const std::uint64_t n = BlocksFor(length, kDataSize);
        std::set<std::uint32_t> present;
        std::uint64_t extra = 0;
        for (const auto& [index, m] : byFile_[f]) {
            if (index >= n) {
                ++extra;
            } else {
                present.insert(index);
            }
        }
        // Stops at the first gap. Block numbers from the map are single bytes, so even a wrecked
        // length of millions of blocks ends by j = 256.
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
        // Set even when blocks are missing, which keeps the file's sectors out of checkLost.
        owned_[f] = place;
        report_.usedClusters += static_cast<std::uint32_t>(byFile_[f].size());
        if (!byFile_[f].empty()) ++report_.chains;
    }

    void checkDirectory() {
        ++report_.directories;
        const std::uint64_t length = m_.rootLength_;
        // The directory's own header is its first record, so a length of 0 is wrong too. A length
        // of 200 is reported, yet 200 / 64 = 3 still lets records 1 and 2 be checked.
        if (length < kRecord || length % kRecord != 0) {
            add(Severity::Error, CheckForm::DirectoryLength, {Number(length)}, "root directory");
        }
        checkBlocks(kDirectoryFile, length, "root directory", false);
        // Capped at what 256 blocks can hold, however large the stored length is.
        const std::uint64_t slots = std::min<std::uint64_t>(length / kRecord, kBlocksPerFile * kDataSize / kRecord);
        // Record 0 is the directory's own header; from 1 on, k is also the file number.
        for (std::uint64_t k = 1; k < slots; ++k) {
            // With 512-byte blocks, record 9 starts at byte 576, which is block 1, offset 64.
            const auto it =
                m_.first_.find(pairKey(kDirectoryFile, static_cast<std::uint32_t>(k * kRecord / kDataSize)));
            const std::uint8_t* data = it == m_.first_.end() ? nullptr : sectorData(it->second);
            if (data == nullptr) break;  // a finding of checkBlocks
            const QdosHeader e(data + k * kRecord % kDataSize);
            if (IsEmptyEntry(e)) continue;
            // A record in use without a name claims nothing, so sectors the map gives to file k
            // turn up as lost.
            if (e.nameLength() == 0) {
                add(Severity::Error, CheckForm::NoName, {Number(k), Number(e.length())}, "root directory");
                continue;
            }
            ++report_.entries;
            const std::string path = EscapedName(EntryName(e));
            if (e.nameLength() > QdosHeader::kNameField) {
                add(Severity::Error, CheckForm::NameTooLong, {Number(e.nameLength())}, path, true);
            }
            // The length includes the 64-byte header, so a smaller one cannot be right. The file
            // claims no blocks, and its sectors also go to checkLost.
            if (e.length() < kRecord) {
                add(Severity::Error, CheckForm::LengthBelowHeader, {Number(e.length())}, path, true);
                continue;
            }
            // The map has no file number for such a record, so its checks end with the name and
            // length.
            if (k > kLastFile) continue;
            const auto file = static_cast<std::uint32_t>(k);
            checkBlocks(file, e.length(), path, true);
            // Block 0 of a file opens with a second copy of its header. Reads take the length from
            // the directory entry, so a differing copy is a warning.
            const auto first = m_.first_.find(pairKey(file, 0));
            const std::uint8_t* copy = first == m_.first_.end() ? nullptr : sectorData(first->second);
            if (copy != nullptr) {
                const QdosHeader inFile(copy);
                if (inFile.length() != e.length() || EntryName(inFile) != EntryName(e) ||
                    inFile.nameLength() != e.nameLength()) {
                    add(Severity::Warning, CheckForm::MdvStaleCopy, {}, path, true);
                }
            }
        }
    }

    void checkDataChecksums() {
        for (std::uint32_t s = 0; s < kMdvSlots; ++s) {
            const std::uint8_t* p = slot(s);
            if (p[kHeaderFlag] != 0xFF) continue;
            const std::uint16_t sum = MdvChecksum(p + kData, kDataSize);
            if (le16(p + kDataChecksum) == sum) continue;
            const std::uint8_t m = p[kSectorNumber];
            const std::uint8_t file = m_.map_[2 * m];
            // True when reads use this slot and it holds file data or the map. Sector 0 needs its
            // own test because the map's file number lies above kLastFile. A bad sum in a vacant
            // sector or an unused duplicate is a warning.
            const bool fileBlock = m_.SlotOf(m) == static_cast<std::int32_t>(s) && (file <= kLastFile || m == 0);
            const auto owner = owned_.find(file);
            const bool named = fileBlock && m != 0 && owner != owned_.end();
            add(fileBlock ? Severity::Error : Severity::Warning, CheckForm::MdvDataChecksum,
                {Number(s), Number(m), Number(le16(p + kDataChecksum)), Number(sum)},
                named    ? owner->second
                : m == 0 ? "map"
                         : "tape",
                named && owner->second != "root directory");
        }
    }

    void checkLost() {
        std::vector<std::uint32_t> lost;
        for (const auto& [file, blocks] : byFile_) {
            // The map gives these sectors to a file that no checked directory record claimed.
            if (owned_.count(file) != 0) continue;
            for (const auto& pair : blocks) lost.push_back(pair.second);
        }
        // They were gathered file by file, so they are put in sector order before the ranges are
        // written.
        std::sort(lost.begin(), lost.end());
        report_.lostClusters = static_cast<std::uint32_t>(lost.size());
        if (!lost.empty()) {
            add(Severity::Warning, CheckForm::LostBlocks, {BlockCount(lost.size()), Text(RangesText(lost))}, "map");
        }
    }

    MdvMedium& m_;
    const CheckCallbacks& callbacks_;
    CheckReport report_;
    // The whole image, loaded once by Run; slot and sectorData return pointers into it.
    std::vector<std::uint8_t> image_;
    // File number -> (block within the file, sector), from the map.
    std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> byFile_;
    // Filled by checkBlocks; a file number that is absent here has no owner.
    std::map<std::uint32_t, std::string> owned_;  // file number -> its place
};

CheckReport MdvMedium::Check(const CheckCallbacks& callbacks) { return MdvChecker(*this, callbacks).Run(); }

}  // namespace

// Adds the bytes to 0x0F0F and keeps the low 16 bits: the two bytes 3 and 0 give 0x0F12.
std::uint16_t MdvChecksum(const std::uint8_t* bytes, std::size_t n) {
    std::uint32_t sum = 0x0F0F;
    for (std::size_t i = 0; i < n; ++i) sum += bytes[i];
    return static_cast<std::uint16_t>(sum);
}

// The second slot is tested if the source is long enough to hold its preamble. A shorter one
// passes on the first alone, so a cut image is still recognised and OpenMdvMedium can say that it
// is cut.
bool IsMdvImage(ByteSource& source) {
    if (!preambleAt(source, 0)) return false;
    return source.size() < kMdvSlotSize + kPreamble.size() || preambleAt(source, kMdvSlotSize);
}

std::unique_ptr<Medium> OpenMdvMedium(std::unique_ptr<ByteSource> source) {
    return std::make_unique<MdvMedium>(std::move(source));
}

// The medium owns a wrapper around the caller's source and is gone once the report is returned.
CheckReport CheckMdvImage(ByteSource& source, const CheckCallbacks& callbacks) {
    try {
        return OpenMdvMedium(std::make_unique<BorrowedSource>(source))->Check(callbacks);
    } catch (const BilingualError& e) {
        // Errors without a finding are not about opening the image, so they go on to the caller.
        if (!e.Finding()) throw;
        return UnopenedReport(e);
    }
}

namespace {

// Ignores the bytes passed in and reads from the source, since the second preamble lies a whole
// slot further on.
bool bidMdv(ByteSource& source, const std::uint8_t*, std::size_t) { return IsMdvImage(source); }

}  // namespace

const MediumBidder& MdvBidder() {
    static const MediumBidder bidder{MediumKind::Microdrive, bidMdv, OpenMdvMedium, CheckMdvImage};
    return bidder;
}

}  // namespace ondrel

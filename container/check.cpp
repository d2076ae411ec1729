#include "container/check.h"

#include <algorithm>
#include <array>
#include <set>

#include "container/bilingual.h"
#include "container/bytes.h"
#include "container/check_text.h"
#include "container/container.h"
#include "container/directory.h"
#include "container/error.h"
#include "container/path_text.h"
#include "container/qlwa_header.h"
#include "container/walk_bounds.h"

namespace ondrel {

namespace {

constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kRecord = 64;

// Owners of clusters: nothing, the map area, the free chain, then one
// number per chain of the root and of the entries.
constexpr std::uint32_t kNoOwner = 0;
constexpr std::uint32_t kMapOwner = 1;
constexpr std::uint32_t kFreeOwner = 2;
constexpr std::uint32_t kFirstChain = 3;

// Lost clusters are named as ranges, up to this many.
constexpr std::size_t kShownRanges = 12;

std::string str(std::uint64_t n) { return std::to_string(n); }

// The values of the findings.
using Values = std::vector<CheckValue>;
CheckValue number(std::uint64_t n) { return {CheckValue::Kind::Number, n, {}}; }
CheckValue sectors(std::uint64_t n) { return {CheckValue::Kind::Sectors, n, {}}; }
CheckValue clusterCount(std::uint64_t n) { return {CheckValue::Kind::Clusters, n, {}}; }
CheckValue byteCount(std::uint64_t n) { return {CheckValue::Kind::Bytes, n, {}}; }
CheckValue freeClusters(std::uint64_t n) { return {CheckValue::Kind::FreeClusters, n, {}}; }
CheckValue text(std::string t) { return {CheckValue::Kind::Text, 0, std::move(t)}; }

// "3-7, 9, 12-40, ..." for sorted cluster numbers.
std::string rangesText(const std::vector<std::uint16_t>& clusters) {
    std::string out;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < clusters.size();) {
        std::size_t j = i;
        while (j + 1 < clusters.size() && clusters[j + 1] == clusters[j] + 1) ++j;
        if (shown == kShownRanges) {
            out += ", ...";
            break;
        }
        if (!out.empty()) out += ", ";
        out += str(clusters[i]);
        if (j > i) out += "-" + str(clusters[j]);
        ++shown;
        i = j + 1;
    }
    return out;
}

// Where a chain belongs, for its findings and for those of chains that meet it.
struct Place {
    std::string name;
    bool isPath = false;
};

// The owner of a chain as the check keeps it: its own name and the owner of
// the directory it lies in, so that a deep tree costs one name per chain
// and a path is put together only for a finding that names it.
struct OwnerName {
    std::uint32_t parent = 0;  // the owner of its directory; 0 for the root and the labels
    std::string name;          // an entry's name as paths show it (isPath), else a fixed label
    bool isPath = false;
};

// A directory waiting to be listed: its chain's owner, its length, the
// clusters of its chain that it owns, in chain order, and how deep its
// entries lie (0 for the root's).
struct PendingDirectory {
    std::uint32_t owner = 0;
    std::string name;  // its own name, for the prefix rule of its entries
    std::uint32_t length = 0;
    std::vector<std::uint16_t> clusters;
    int depth = 0;
};

struct ChainResult {
    std::uint32_t count = 0;              // clusters claimed
    bool ended = false;                   // the chain reached a 0 link
    std::vector<std::uint16_t> clusters;  // kept for directories only
};

class Checker {
public:
    Checker(ByteSource& source, const CheckCallbacks& callbacks) : source_(source), callbacks_(callbacks) {}

    CheckReport run() {
        fileSize_ = source_.size();
        std::array<std::uint8_t, TQlwaHeader::kSize> header{};
        const std::size_t got = source_.readAt(0, header.data(), header.size());
        if (got < 4 || !BytesEqual(header.data(), "QLWA", 4)) throw QlwaError(errors::kNotQxlWin);
        if (got < header.size()) {
            error({"header", false}, CheckForm::HeaderCut, {byteCount(got)});
            return std::move(report_);
        }
        if (!checkHeader(TQlwaHeader(header.data()))) return std::move(report_);
        readMap();
        claimMapArea();
        checkTree();
        if (report_.cancelled) return std::move(report_);
        checkFreeChain();
        findLostClusters();
        report_.complete = true;
        tally();
        return std::move(report_);
    }

private:
    // --- findings

    CheckFinding& add(Severity severity, const Place& place, CheckForm form, Values values = {},
                      std::vector<std::uint16_t> clusters = {}) {
        CheckFinding f;
        f.severity = severity;
        f.place = place.name;
        f.placeIsPath = place.isPath;
        f.form = form;
        f.values = std::move(values);
        f.clusters = std::move(clusters);
        report_.findings.push_back(std::move(f));
        return report_.findings.back();
    }
    void error(const Place& place, CheckForm form, Values values = {}, std::vector<std::uint16_t> clusters = {}) {
        add(Severity::Error, place, form, std::move(values), std::move(clusters));
    }
    void warning(const Place& place, CheckForm form, Values values = {}, std::vector<std::uint16_t> clusters = {}) {
        add(Severity::Warning, place, form, std::move(values), std::move(clusters));
    }
    void note(const Place& place, CheckForm form, Values values = {}, std::vector<std::uint16_t> clusters = {}) {
        add(Severity::Note, place, form, std::move(values), std::move(clusters));
    }

    // --- header and map

    // False when the header leaves nothing to check further.
    bool checkHeader(const TQlwaHeader& h) {
        const Place here{"header", false};
        if (h.nameLength() > 20) warning(here, CheckForm::MediumNameTooLong, {number(h.nameLength())});
        if (h.interleave() != 0) warning(here, CheckForm::Interleave, {number(h.interleave())});
        for (const auto& [word, form] :
             {std::pair{h.sectorsPerTrack(), CheckForm::SectorsPerTrackHigh},
              std::pair{h.heads(), CheckForm::HeadsHigh}, std::pair{h.cylinders(), CheckForm::CylindersHigh}}) {
            if (word >= 0x8000) warning(here, form, {number(word)});
        }
        sectorsPerCluster_ = h.sectorsPerCluster();
        clusters_ = h.clusterCount();
        report_.clusters = clusters_;
        bool go = true;
        if (sectorsPerCluster_ == 0) {
            error(here, CheckForm::NoSectorsPerCluster);
            go = false;
        }
        if (clusters_ == 0) {
            error(here, CheckForm::NoClusters);
            go = false;
        }
        const std::uint32_t sectorsPerMap = h.sectorsPerMap();
        const std::uint32_t mapBytes = 64 + 2 * clusters_;
        const std::uint32_t usualSectors = (mapBytes + kSector - 1) / kSector;
        if (std::uint64_t{sectorsPerMap} * kSector < mapBytes) {
            error(here, CheckForm::MapTooSmall,
                  {sectors(sectorsPerMap), clusterCount(clusters_), sectors(usualSectors)});
        } else if (sectorsPerMap != usualSectors) {
            warning(here, CheckForm::MapUnusualSize,
                    {sectors(sectorsPerMap), clusterCount(clusters_), number(usualSectors)});
        }
        const std::uint16_t maps = h.mapCount();
        if (maps == 0x0100) {
            note(here, CheckForm::MapCountSwapped);
        } else if (maps != 1) {
            warning(here, CheckForm::MapCount, {number(maps)});
        }
        if (!go) return false;

        clusterSize_ = kSector * sectorsPerCluster_;
        report_.clusterSize = clusterSize_;
        freeCount_ = h.freeClusterCount();
        freeHead_ = h.freeHead();
        rootCluster_ = h.rootCluster();
        rootLength_ = h.rootLength();
        // The map area as the map's sectors round up to whole clusters; cluster 0
        // holds the header in any case.
        mapArea_ = std::max<std::uint32_t>(1, (sectorsPerMap + sectorsPerCluster_ - 1) / sectorsPerCluster_);

        present_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(clusters_, fileSize_ / clusterSize_));
        const std::uint64_t needed = std::uint64_t{clusters_} * clusterSize_;
        if (fileSize_ < needed) {
            std::vector<std::uint16_t> missing{static_cast<std::uint16_t>(present_)};
            if (present_ + 1 < clusters_) missing.push_back(static_cast<std::uint16_t>(clusters_ - 1));
            Values values{byteCount(fileSize_), clusterCount(clusters_), number(clusterSize_), number(needed),
                          number(present_)};
            if (present_ + 1 < clusters_) values.push_back(number(clusters_ - 1));
            error({"container file", false},
                  present_ + 1 < clusters_ ? CheckForm::FileCutClusters : CheckForm::FileCutCluster, std::move(values),
                  std::move(missing));
        }
        return true;
    }

    void readMap() {
        const std::uint64_t wanted = 64 + 2 * std::uint64_t{clusters_};
        const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, fileSize_));
        map_.assign(have, 0);
        const std::size_t got = source_.readAt(0, map_.data(), have);
        map_.resize(got);
        knownEntries_ = got < 64 ? 0 : static_cast<std::uint32_t>((got - 64) / 2);
        if (knownEntries_ < clusters_) {
            error({"map", false}, CheckForm::MapCut, {number(knownEntries_), number(clusters_ - 1)},
                  {static_cast<std::uint16_t>(knownEntries_)});
        }
    }

    // The map entry of cluster c; 0 for an entry the file does not hold.
    std::uint16_t next(std::uint32_t c) const { return c < knownEntries_ ? be16(map_.data() + 64 + 2 * c) : 0; }

    // The map area: clusters 0 .. M-1 as the map's sectors take them. Its
    // chain normally links them 0 -> 1 -> ... -> M-1 -> 0; qxltool's runs
    // one cluster further, and some tools write no chain at all.
    void claimMapArea() {
        const Place here{"map", false};
        const std::uint32_t M = std::min(mapArea_, clusters_);
        std::uint32_t k = 0;
        while (k + 1 < clusters_ && next(k) == k + 1) ++k;
        const std::uint32_t run = k + 1;
        const std::uint16_t end = next(k);
        std::uint32_t area = M;
        if (end != 0) {
            warning(here, CheckForm::MapChainLeaves, {number(k), number(end)}, {static_cast<std::uint16_t>(k), end});
            area = std::max(M, run);
        } else if (run == 1 && M > 1) {
            note(here, CheckForm::MapChainMissing, {clusterCount(M)});
        } else if (run == M + 1) {
            note(here, CheckForm::MapChainQxltool, {number(run), number(M)});
            area = run;
        } else if (run > M + 1) {
            warning(here, CheckForm::MapChainLength, {number(run), number(M)});
            area = run;
        } else if (run < M) {
            warning(here, CheckForm::MapChainLength, {number(run), number(M)});
        }
        owner_.assign(clusters_, kNoOwner);
        for (std::uint32_t c = 0; c < area && c < clusters_; ++c) owner_[c] = kMapOwner;
    }

    // --- chains

    Place ownerPlace(std::uint32_t owner) const {
        if (owner == kFreeOwner) return {"free chain", false};
        const OwnerName* at = &places_[owner - kFirstChain];
        if (!at->isPath) return {at->name, false};
        std::vector<const std::string*> names;
        for (; at->isPath; at = &places_[at->parent - kFirstChain]) names.push_back(&at->name);
        Place place{"", true};
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            if (!place.name.empty()) place.name += '/';
            place.name += **it;
        }
        return place;
    }

    // Follows a chain from first, claiming each cluster for owner. Stops at
    // a link out of range, at a cluster it has claimed already (a loop), at
    // the map area and at a cluster of another owner, with an error each.
    ChainResult walkChain(std::uint16_t first, std::uint32_t owner, const Place& place, bool keep) {
        ChainResult result;
        std::uint32_t c = first;
        std::uint32_t previous = clusters_;  // none yet
        bool reportedPastEnd = false;
        // The cluster the link to c comes from, nothing for the first.
        auto from = [&] {
            return previous == clusters_ ? CheckValue{CheckValue::Kind::NoLink, 0, {}}
                                         : CheckValue{CheckValue::Kind::LinkedFrom, previous, {}};
        };
        while (true) {
            const std::vector<std::uint16_t> here{static_cast<std::uint16_t>(c)};
            if (c >= clusters_) {
                if (previous == clusters_) {
                    error(place, CheckForm::FirstPastEnd, {number(c), number(clusters_ - 1)}, here);
                } else {
                    error(place, CheckForm::LinkPastEnd, {number(c), number(clusters_ - 1), from()}, here);
                }
                return result;
            }
            const std::uint32_t held = owner_[c];
            if (held == owner) {
                error(place, CheckForm::Loop, {number(c), from()}, here);
                return result;
            }
            if (held == kMapOwner) {
                error(place, CheckForm::EntersMap, {number(c), from()}, here);
                return result;
            }
            if (held != kNoOwner) {
                const Place other = ownerPlace(held);
                const CheckForm form = other.isPath         ? CheckForm::SharedWithPath
                                       : held == kFreeOwner ? CheckForm::SharedWithFreeChain
                                                            : CheckForm::SharedWithRoot;
                CheckFinding& f = add(Severity::Error, place, form, {number(c), from()}, here);
                if (other.isPath) f.otherPath = other.name;
                return result;
            }
            owner_[c] = owner;
            ++result.count;
            if (keep) result.clusters.push_back(static_cast<std::uint16_t>(c));
            // Free clusters past the end of a cut container are named by the
            // container file's finding already.
            if (c >= present_ && !reportedPastEnd && owner != kFreeOwner) {
                reportedPastEnd = true;
                error(place, CheckForm::PastFileEnd, {number(c)}, here);
            }
            const std::uint16_t n = next(c);
            if (n == 0) {
                result.ended = true;
                return result;
            }
            previous = c;
            c = n;
        }
    }

    // The chain's length against the clusters a length of L bytes needs.
    void checkLength(const ChainResult& chain, std::uint32_t length, std::uint16_t first, const Place& place) {
        if (!chain.ended) return;
        const std::uint64_t needed = (std::uint64_t{length} + clusterSize_ - 1) / clusterSize_;
        if (chain.count < needed) {
            error(place, CheckForm::ChainShort, {number(length), clusterCount(needed), number(chain.count)}, {first});
        } else if (chain.count > needed) {
            warning(place, CheckForm::ChainLong, {clusterCount(chain.count), number(length), number(needed)}, {first});
        }
    }

    std::uint32_t newOwner(std::uint32_t parent, std::string name, bool isPath) {
        places_.push_back({parent, std::move(name), isPath});
        return kFirstChain + static_cast<std::uint32_t>(places_.size() - 1);
    }

    void checkDirectoryLength(std::uint32_t length, const Place& place) {
        if (length < kRecord || length % kRecord != 0) {
            error(place, CheckForm::DirectoryLength, {number(length)});
        }
    }

    // --- the tree

    void checkTree() {
        const Place root{"root directory", false};
        checkDirectoryLength(rootLength_, root);
        if (rootCluster_ >= clusters_) {
            error(root, CheckForm::FirstPastEnd, {number(rootCluster_), number(clusters_ - 1)}, {rootCluster_});
            return;
        }
        const std::uint32_t rootOwner = newOwner(0, root.name, false);
        ChainResult chain = walkChain(rootCluster_, rootOwner, root, true);
        checkLength(chain, rootLength_, rootCluster_, root);
        std::vector<PendingDirectory> stack;
        stack.push_back({rootOwner, "", rootLength_, std::move(chain.clusters), 0});
        while (!stack.empty()) {
            PendingDirectory dir = std::move(stack.back());
            stack.pop_back();
            std::vector<PendingDirectory> subdirectories;
            listDirectory(dir, subdirectories);
            ++report_.directories;
            for (auto it = subdirectories.rbegin(); it != subdirectories.rend(); ++it) stack.push_back(std::move(*it));
            if (callbacks_.progress && !callbacks_.progress({report_.directories, report_.entries})) {
                report_.cancelled = true;
                return;
            }
        }
    }

    // Reads the records of a directory from the clusters it owns, and checks
    // each used entry; subdirectories to list are added to subdirectories.
    void listDirectory(const PendingDirectory& dir, std::vector<PendingDirectory>& subdirectories) {
        const std::uint64_t records = dir.length / kRecord;
        const std::uint32_t perCluster = clusterSize_ / kRecord;
        std::vector<std::uint8_t> buffer;
        std::uint64_t loaded = UINT64_MAX;
        std::set<std::string> names;
        const Place place = ownerPlace(dir.owner);
        const std::string path = place.isPath ? place.name : std::string();
        for (std::uint64_t r = 1; r < records; ++r) {
            const std::uint64_t position = r / perCluster;
            if (position >= dir.clusters.size()) return;  // the chain's fault is reported
            const std::uint16_t cluster = dir.clusters[position];
            if (cluster >= present_) return;  // past the end of the file: reported
            if (position != loaded) {
                const std::uint64_t begin = position * clusterSize_;
                const std::size_t n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(clusterSize_, dir.length - begin));
                buffer.assign(n, 0);
                if (source_.readAt(std::uint64_t{cluster} * clusterSize_, buffer.data(), n) != n) return;
                loaded = position;
            }
            const std::size_t at = static_cast<std::size_t>((r % perCluster) * kRecord);
            if (at + kRecord > buffer.size()) return;
            checkEntry(dir, place, path, static_cast<std::uint32_t>(r - 1), buffer.data() + at, names, subdirectories);
        }
    }

    // dirPlace and dirPath: where the directory is, the path its entries' paths start with.
    void checkEntry(const PendingDirectory& dir, const Place& dirPlace, const std::string& dirPath, std::uint32_t slot,
                    const std::uint8_t* e, std::set<std::string>& names,
                    std::vector<PendingDirectory>& subdirectories) {
        const QdosHeader header(e);
        const std::uint32_t length = header.length();
        const std::uint16_t nameLength = header.nameLength();
        const std::uint16_t first = header.firstCluster();
        if (IsEmptyEntry(header)) return;  // a vacant slot: its stale file ID is never followed
        if (nameLength == 0) {
            error(dirPlace, CheckForm::NoName, {number(slot), number(length)});
            return;
        }
        const std::string name = EntryName(header);
        const std::string escaped = EscapedName(name);
        const Place place{dirPath.empty() ? escaped : dirPath + "/" + escaped, true};
        ++report_.entries;
        if (nameLength > QdosHeader::kNameField) error(place, CheckForm::NameTooLong, {number(nameLength)});
        if (length < kRecord) {
            error(place, CheckForm::LengthBelowHeader, {number(length)});
            return;
        }
        std::string folded;
        for (const char ch : name) folded.push_back(static_cast<char>(foldQlNameByte(static_cast<std::uint8_t>(ch))));
        if (!names.insert(folded).second) warning(place, CheckForm::SameName);
        if (!dir.name.empty()) {
            const std::string prefix = dir.name + "_";
            bool prefixed = folded.size() > prefix.size();
            for (std::size_t i = 0; prefixed && i < prefix.size(); ++i) {
                prefixed = static_cast<std::uint8_t>(folded[i]) == foldQlNameByte(static_cast<std::uint8_t>(prefix[i]));
            }
            if (!prefixed) warning(place, CheckForm::NoPrefix);
        }
        if (first == 0) {
            if (length == kRecord) {
                note(place, CheckForm::EmptyWithoutCluster);
            } else {
                error(place, CheckForm::FirstClusterZero, {}, {0});
            }
            return;
        }
        const bool directory = IsDirectoryEntry(header);
        const std::uint32_t owner = newOwner(dir.owner, escaped, true);
        ChainResult chain = walkChain(first, owner, place, directory);
        checkLength(chain, length, first, place);
        if (!directory) return;
        checkDirectoryLength(length, place);
        if (chain.count == 0) return;  // its first cluster belongs elsewhere: not listed twice
        if (WalkBounds::TooDeep(dir.depth)) {
            error(place, CheckForm::NestedTooDeep);
            return;
        }
        subdirectories.push_back({owner, name, length, std::move(chain.clusters), dir.depth + 1});
    }

    // --- free chain and accounting

    void checkFreeChain() {
        const Place here{"free chain", false};
        if (freeHead_ == 0) {
            if (freeCount_ != 0) {
                error({"header", false}, CheckForm::FreeChainEmpty, {freeClusters(freeCount_)});
            }
            return;
        }
        const ChainResult chain = walkChain(freeHead_, kFreeOwner, here, false);
        if (chain.ended && chain.count != freeCount_) {
            error({"header", false}, CheckForm::FreeCount, {freeClusters(freeCount_), number(chain.count)});
        }
    }

    void findLostClusters() {
        std::vector<std::uint16_t> lost;
        for (std::uint32_t c = 0; c < clusters_; ++c) {
            if (owner_[c] == kNoOwner) lost.push_back(static_cast<std::uint16_t>(c));
        }
        if (lost.empty()) return;
        // The form for one lost cluster says "1 cluster belongs" itself.
        const bool one = lost.size() == 1;
        Values values{number(lost.size()), text(rangesText(lost))};
        if (one) values.erase(values.begin());
        warning({"clusters", false}, one ? CheckForm::OneLost : CheckForm::Lost, std::move(values), std::move(lost));
    }

    void tally() {
        for (std::uint32_t c = 0; c < clusters_; ++c) {
            switch (owner_[c]) {
                case kNoOwner: ++report_.lostClusters; break;
                case kMapOwner: ++report_.mapClusters; break;
                case kFreeOwner: ++report_.freeClusters; break;
                default: ++report_.usedClusters; break;
            }
        }
        std::set<std::uint32_t> owners;
        for (const std::uint32_t o : owner_) {
            if (o >= kFirstChain) owners.insert(o);
        }
        report_.chains = static_cast<std::uint32_t>(owners.size());
    }

    ByteSource& source_;
    const CheckCallbacks& callbacks_;
    CheckReport report_;
    std::uint64_t fileSize_ = 0;
    std::uint32_t sectorsPerCluster_ = 0;
    std::uint32_t clusters_ = 0;
    std::uint32_t clusterSize_ = 0;
    std::uint32_t present_ = 0;  // clusters the file holds in full
    std::uint32_t mapArea_ = 0;
    std::uint16_t freeCount_ = 0;
    std::uint16_t freeHead_ = 0;
    std::uint16_t rootCluster_ = 0;
    std::uint32_t rootLength_ = 0;
    std::vector<std::uint8_t> map_;  // the header and the map as far as the file holds them
    std::uint32_t knownEntries_ = 0;
    std::vector<std::uint32_t> owner_;
    std::vector<OwnerName> places_;  // by owner number - kFirstChain
};

}  // namespace

std::size_t CheckReport::count(Severity severity) const {
    return static_cast<std::size_t>(
        std::count_if(findings.begin(), findings.end(), [&](const CheckFinding& f) { return f.severity == severity; }));
}

bool CheckReport::sound() const { return complete && count(Severity::Error) == 0 && count(Severity::Warning) == 0; }

CheckReport CheckContainer(ByteSource& source, const CheckCallbacks& callbacks) {
    return Checker(source, callbacks).run();
}

}  // namespace ondrel

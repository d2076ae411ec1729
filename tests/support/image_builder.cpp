/*
 * Builds QLWA hard disk containers from a described tree, and supplies ready-made damaged images
 * and small file helpers. The add calls record items by index; assemble() then sizes the
 * container, gives each item a chain of clusters, writes the map, the directory records and the
 * contents, and fills in the header. build() collects all of it in memory, while writeTo() keeps
 * only the map clusters there and sends contents straight to the file. Chains, entries and offsets
 * can be read once either has run, and the damaged images are made by overwriting words at those
 * offsets.
 */
#include "tests/support/image_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "container/bytes.h"

namespace ondrel::test {

// Takes the whole view, embedded zero bytes included; a literal passed without a length ends at
// its first zero.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

ImageBuilder::ImageBuilder(Geometry geometry) : geometry_(std::move(geometry)) {
    Item root;
    root.directory = true;
    items_.push_back(std::move(root));
}

ImageBuilder::Node ImageBuilder::addFile(Node dir, FileSpec fileSpec) {
    Item item;
    item.parent = dir;
    item.fileSpec = std::move(fileSpec);
    // The slot is the parent's count before this entry is added, and it later fixes the record's
    // place at 64 * (slot + 1) in the parent's content.
    item.slot = items_[dir].slots.size();
    items_.push_back(std::move(item));
    const Node node = static_cast<Node>(items_.size() - 1);
    // Indexed afresh, because the push_back above may have moved the parent.
    items_[dir].slots.push_back(node);
    return node;
}

ImageBuilder::Node ImageBuilder::addFile(Node dir, const std::string& name, std::string_view text, std::uint8_t type) {
    FileSpec fileSpec;
    fileSpec.name = name;
    fileSpec.data = bytesOf(text);
    fileSpec.type = type;
    return addFile(dir, std::move(fileSpec));
}

ImageBuilder::Node ImageBuilder::addDir(Node dir, const std::string& name) {
    FileSpec fileSpec;
    fileSpec.name = name;
    fileSpec.type = 255;
    const Node node = addFile(dir, std::move(fileSpec));
    // This flag, not type 255, makes the layout treat the node as a directory; the type is only
    // what its entry shows.
    items_[node].directory = true;
    return node;
}

// No item stands behind -1, so the record keeps its zero bytes while later slots still move up by
// one.
void ImageBuilder::addFreeSlot(Node dir) { items_[dir].slots.push_back(-1); }

// The record is written as given. A raw item gets no content and no clusters, whatever its entry
// claims.
void ImageBuilder::addRawSlot(Node dir, const QdosHeader& entry) {
    Item item;
    item.parent = dir;
    item.raw = true;
    item.rawEntry = entry;
    item.slot = items_[dir].slots.size();
    items_.push_back(std::move(item));
    items_[dir].slots.push_back(static_cast<Node>(items_.size() - 1));
}

// The clusters become the start of the node's chain, in this order. If they are too few, the pool
// supplies the rest; if they are too many, the extra ones stay linked in the chain but receive no
// content.
void ImageBuilder::place(Node node, std::vector<std::uint16_t> clusters) {
    items_[node].placement = std::move(clusters);
}

void ImageBuilder::patchEntry(Node node, std::function<void(QdosHeader&)> patch) {
    items_[node].patches.push_back(std::move(patch));
}

// The reference points into the item list, so adding another node can invalidate it.
const std::vector<std::uint16_t>& ImageBuilder::chain(Node node) const { return items_.at(node).chain; }
std::uint64_t ImageBuilder::entryOffset(Node node) const { return items_.at(node).entryOffset; }
QdosHeader ImageBuilder::entry(Node node) const { return items_.at(node).written; }
const Bytes& ImageBuilder::content(Node node) const { return items_.at(node).content; }

// Depends on content and chain being settled: the length comes from the one and the first cluster
// from the other. A file that is not allocated still shows its full length, with 0 as first
// cluster.
QdosHeader ImageBuilder::makeEntry(Node node) const {
    const Item& item = items_[node];
    if (item.raw) return item.rawEntry;
    QdosHeader e;
    std::uint8_t* p = e.bytes().data();
    putBe32(p, static_cast<std::uint32_t>(item.content.size()));
    p[4] = item.fileSpec.access;
    p[5] = item.fileSpec.type;
    putBe32(p + 6, item.fileSpec.dataSpace);
    putBe32(p + 10, item.fileSpec.extraInfo);
    // Longer names are cut to the field, and the stored length is that of the cut name.
    const std::size_t n = std::min<std::size_t>(item.fileSpec.name.size(), QdosHeader::kNameField);
    putBe16(p + 14, static_cast<std::uint16_t>(n));
    std::memcpy(p + 16, item.fileSpec.name.data(), n);
    putBe32(p + 52, item.fileSpec.updateDate);
    putBe16(p + 56, item.fileSpec.version);
    putBe16(p + 58, item.chain.empty() ? 0 : item.chain.front());
    putBe32(p + 60, item.fileSpec.backupDate);
    // Patches run in the order they were added, over the finished fields, so a later one sees what
    // an earlier one did.
    for (const auto& patch : item.patches) patch(e);
    return e;
}

std::uint64_t ImageBuilder::offsetInChain(const Item& item, std::uint64_t offset) const {
    const std::uint32_t S = clusterSize();
    // With 2048-byte clusters and a chain of 5 and 9, offset 2112 is 64 bytes into the second
    // cluster: 9 * 2048 + 64 = 18496. An offset past the chain makes at() throw.
    return std::uint64_t{item.chain.at(offset / S)} * S + offset % S;
}

Bytes ImageBuilder::build() {
    Bytes image;
    // assemble() gives image its full size before the first call of this function, so the copy has
    // its target.
    assemble(image, true, [&](std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) {
        std::memcpy(image.data() + offset, bytes, n);
    });
    return image;
}

void ImageBuilder::writeTo(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    auto put = [&](std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) {
        // pwrite may take fewer bytes than asked for, so the rest is sent again from where it
        // stopped.
        while (n > 0) {
            const ssize_t done = ::pwrite(fd, bytes, n, static_cast<off_t>(offset));
            if (done <= 0) {
                ::close(fd);
                throw std::runtime_error("cannot write " + path);
            }
            bytes += done;
            offset += static_cast<std::uint64_t>(done);
            n -= static_cast<std::size_t>(done);
        }
    };
    Bytes head;
    assemble(head, false, put);
    // Comes after assemble(), which completes the header at its very end. No content is
    // overwritten, since the map clusters are never given to an item.
    put(0, head.data(), head.size());
    // Stretches the file to the full cluster count, as the last content may end early and free
    // clusters were not written; the gaps read as zeros.
    const bool sized = ::ftruncate(fd, static_cast<off_t>(std::uint64_t{clusterCount_} * clusterSize())) == 0;
    if (::close(fd) != 0 || !sized) throw std::runtime_error("cannot write " + path);
}

// The steps depend on each other: lengths decide the cluster count, the count decides the map
// size, and only then can chains be given out and entries name their first cluster. With whole
// set, head becomes the entire image; otherwise it holds just the map clusters, and the contents
// reach the caller through put alone.
void ImageBuilder::assemble(Bytes& head, bool whole,
                            const std::function<void(std::uint64_t, const std::uint8_t*, std::size_t)>& put) {
    const std::uint32_t S = clusterSize();
    // Lengths first: a file is its 64-byte header copy and its data, a
    // directory its header copy and one record per slot.
    std::uint32_t needed = 0;
    for (Item& item : items_) {
        if (item.raw) continue;
        const std::size_t length = 64 + (item.directory ? 64 * item.slots.size() : item.fileSpec.data.size());
        // The first 64 bytes stay zero; file data and directory records begin behind them.
        item.content.assign(length, 0);
        if (!item.directory) std::copy(item.fileSpec.data.begin(), item.fileSpec.data.end(), item.content.begin() + 64);
        if (item.fileSpec.allocate) needed += static_cast<std::uint32_t>((length + S - 1) / S);
    }
    auto mapClustersFor = [&](std::uint32_t count) {
        // The header takes 64 bytes and each cluster a two-byte entry: 1000 clusters need 2064
        // bytes, hence 5 sectors, or 2 clusters at 4 sectors each.
        const std::uint32_t sectors = (64 + 2 * count + 511) / 512;
        return (sectors + geometry_.sectorsPerCluster - 1) / geometry_.sectorsPerCluster;
    };
    std::uint32_t count = geometry_.clusterCount;
    if (count == 0) {
        // The map takes clusters that need map entries themselves, so the count grows until
        // everything fits. With 4 sectors per cluster, 952 needed and 40 spare, it starts at 993;
        // the map then takes 2 clusters, 994 in all, and the loop ends at 994.
        count = needed + geometry_.spareClusters + 1;
        while (mapClustersFor(count) + needed + geometry_.spareClusters > count) ++count;
    }
    // Cluster numbers and counts are 16-bit words in the image.
    if (count > 65535) throw std::runtime_error("image builder: more than 65535 clusters");
    clusterCount_ = static_cast<std::uint16_t>(count);
    mapClusters_ = static_cast<std::uint16_t>(mapClustersFor(count));

    // Cluster allocation: the map clusters, then placed clusters, then the
    // rest from a pool in ascending (or scattered) order.
    std::vector<bool> used(count, false);
    for (std::uint32_t c = 0; c < mapClusters_ && c < count; ++c) used[c] = true;
    for (const Item& item : items_)
        for (std::uint16_t c : item.placement) {
            // Rejects clusters past the end, those of the map, and any that is placed twice,
            // whether by one item or by two.
            if (c >= count || used[c]) throw std::runtime_error("image builder: bad placement");
            used[c] = true;
        }
    std::vector<std::uint16_t> pool;
    for (std::uint32_t c = 0; c < count; ++c)
        if (!used[c]) pool.push_back(static_cast<std::uint16_t>(c));
    if (geometry_.scatter) {
        // The fixed seed makes the scattered order repeatable from run to run.
        std::mt19937 random(12345);
        std::shuffle(pool.begin(), pool.end(), random);
    }
    std::size_t next = 0;
    for (Item& item : items_) {
        item.chain.clear();
        if (item.raw || !item.fileSpec.allocate) continue;
        const std::size_t n = (item.content.size() + S - 1) / S;
        item.chain = item.placement;
        while (item.chain.size() < n) {
            if (next >= pool.size()) throw std::runtime_error("image builder: container too small");
            item.chain.push_back(pool[next]);
            // Marked so that the free chain built below leaves it out.
            used[pool[next++]] = true;
        }
    }

    // Starts from zeros, and the last link of each chain relies on that: its map entry is not
    // written, so it stays 0.
    head.assign(std::size_t{whole ? count : mapClusters_} * S, 0);
    Bytes& image = head;
    // Map: the map clusters chained 0 -> 1 -> ... -> M-1, each file's chain,
    // and the free chain in ascending order.
    for (std::uint32_t c = 0; c + 1 < mapClusters_; ++c)
        setMapEntry(image, static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(c + 1));
    for (const Item& item : items_)
        for (std::size_t i = 0; i + 1 < item.chain.size(); ++i) setMapEntry(image, item.chain[i], item.chain[i + 1]);
    std::vector<std::uint16_t> free;
    for (std::uint32_t c = 0; c < count; ++c)
        if (!used[c]) free.push_back(static_cast<std::uint16_t>(c));
    for (std::size_t i = 0; i + 1 < free.size(); ++i) setMapEntry(image, free[i], free[i + 1]);

    // Directory records, then every chain's bytes.
    for (Node node = 0; node < static_cast<Node>(items_.size()); ++node) {
        // All directory records are filled in before any content is passed on; a directory written
        // earlier would go out with empty records.
        Item& dir = items_[node];
        if (!dir.directory) continue;
        for (std::size_t slot = 0; slot < dir.slots.size(); ++slot) {
            const Node child = dir.slots[slot];
            if (child < 0) continue;
            Item& item = items_[child];
            item.written = makeEntry(child);
            // The slot is shifted by one because the directory's first 64 bytes hold no entry.
            std::memcpy(dir.content.data() + 64 * (slot + 1), item.written.data(), 64);
        }
    }
    for (Node node = 0; node < static_cast<Node>(items_.size()); ++node) {
        const Item& item = items_[node];
        for (std::size_t i = 0; i < item.chain.size(); ++i) {
            const std::size_t from = i * S;
            if (from >= item.content.size()) break;  // a placed chain longer than the content
            // The last piece is cut to the content that remains, so the rest of its cluster is
            // left zero.
            const std::size_t n = std::min<std::size_t>(S, item.content.size() - from);
            put(std::uint64_t{item.chain[i]} * S, item.content.data() + from, n);
        }
    }
    // Starts at 1, since the root has no parent and so no entry.
    for (Node node = 1; node < static_cast<Node>(items_.size()); ++node) {
        Item& item = items_[node];
        const Item& parent = items_[item.parent];
        item.entryOffset = offsetInChain(parent, 64 * (item.slot + 1));
    }

    // Header.
    std::uint8_t* h = image.data();
    std::memcpy(h, "QLWA", 4);
    const std::size_t nameLength = std::min<std::size_t>(geometry_.mediumName.size(), 20);
    putBe16(h + 4, static_cast<std::uint16_t>(nameLength));
    // Pads the 20-byte field with spaces before the name is laid over it.
    std::memset(h + 6, ' ', 20);
    std::memcpy(h + 6, geometry_.mediumName.data(), nameLength);
    putBe32(h + 28, geometry_.updateCheck);
    putBe16(h + 34, geometry_.sectorsPerCluster);
    putBe16(h + 42, clusterCount_);
    putBe16(h + 44, static_cast<std::uint16_t>(free.size()));
    putBe16(h + 46, static_cast<std::uint16_t>((64 + 2 * count + 511) / 512));
    putBe16(h + 48, 1);
    putBe16(h + 50, free.empty() ? 0 : free.front());
    putBe16(h + 52, items_[0].chain.front());
    putBe32(h + 54, static_cast<std::uint32_t>(items_[0].content.size()));
}

// Map entries follow the 64-byte header, so cluster 3 has its entry at offset 70. The cluster
// number is not checked against the image size.
void setMapEntry(Bytes& image, std::uint16_t cluster, std::uint16_t next) {
    putBe16(image.data() + 64 + 2 * std::size_t{cluster}, next);
}

std::uint16_t mapEntry(const Bytes& image, std::uint16_t cluster) {
    return be16(image.data() + 64 + 2 * std::size_t{cluster});
}

void setWord(Bytes& image, std::uint64_t offset, std::uint16_t value) { putBe16(image.data() + offset, value); }
void setLong(Bytes& image, std::uint64_t offset, std::uint32_t value) { putBe32(image.data() + offset, value); }

Bytes patternData(std::size_t n, std::uint8_t seed) {
    Bytes data(n);
    // The step of 7 repeats after 256 bytes, and i / 251 breaks that: with seed 9, byte 0 is 9 and
    // byte 256 is 10. Pieces of 512 bytes put in the wrong order therefore show up.
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    return data;
}

FileSpec executable(std::string name, Bytes data, std::uint32_t dataSpace) {
    return FileSpec{.name = std::move(name), .data = std::move(data), .type = 1, .dataSpace = dataSpace};
}

// Each level holds one directory listed twice, both records leading to the same clusters. The
// number of paths to the deepest directory thus doubles with each level, 8 for three levels, while
// the image grows by only one directory.
Bytes sharedDirectoryChain(int levels) {
    ImageBuilder b;
    auto d = b.root();
    std::vector<ImageBuilder::Node> dirs;
    for (int i = 0; i < levels; ++i) {
        dirs.push_back(b.addDir(d, "d"));
        // Must directly follow addDir: the copy below lands 64 bytes after the record, in this
        // slot.
        b.addFreeSlot(d);
        d = dirs.back();
    }
    Bytes image = b.build();
    for (const auto node : dirs)
        std::memcpy(image.data() + b.entryOffset(node) + 64, image.data() + b.entryOffset(node), 64);
    return image;
}

// The entry "loop" receives the root's length and first cluster, so a walk that enters it finds
// the root again, with "loop" in it.
Bytes rootLoopImage() {
    ImageBuilder b;
    const auto loop = b.addDir(b.root(), "loop");
    b.addFile(b.root(), "file", "x");
    Bytes image = b.build();
    setLong(image, b.entryOffset(loop), static_cast<std::uint32_t>(b.content(b.root()).size()));
    setWord(image, b.entryOffset(loop) + 58, b.chain(b.root())[0]);
    return image;
}

Bytes loopingDirectoryImage(int files) {
    ImageBuilder b;
    const auto d = b.addDir(b.root(), "d");
    for (int i = 0; i < files; ++i) b.addFile(d, "f" + std::to_string(i), "x");
    Bytes image = b.build();
    const std::vector<std::uint16_t>& chain = b.chain(d);
    // Joins the end of the chain to its start. If the directory fits in one cluster, that cluster
    // points to itself.
    setMapEntry(image, chain.back(), chain.front());
    // Claims 65536 records, 4194304 bytes, so that a reader going by the length keeps meeting the
    // same records round the loop.
    setLong(image, b.entryOffset(d), 64u * 65536u);
    return image;
}

// Only the header is filled in: there are no map links, and the root is given as cluster 0 with 64
// bytes, a directory without entries.
Bytes minimalHeader(std::uint16_t sectorsPerCluster, std::uint16_t clusterCount) {
    Bytes image(std::size_t{clusterCount} * 512 * sectorsPerCluster, 0);
    // Keeps room for the header fields even when the cluster count is 0.
    if (image.size() < 64) image.resize(64);
    std::uint8_t* h = image.data();
    std::memcpy(h, "QLWA", 4);
    putBe16(h + 4, 4);
    std::memcpy(h + 6, "WIN1                ", 20);
    putBe16(h + 34, sectorsPerCluster);
    putBe16(h + 42, clusterCount);
    putBe16(h + 44, 0);
    putBe16(h + 46, 1);
    putBe16(h + 48, 1);
    putBe16(h + 50, 0);
    putBe16(h + 52, 0);
    putBe32(h + 54, 64);
    return image;
}

std::string writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string makeTempDir(const std::string& stem) {
    // mkdtemp replaces the six X in place, so the pattern must end with them, and afterwards the
    // string is the folder's real name. Removing the folder is left to the caller.
    std::string pattern = (std::filesystem::temp_directory_path() / ("ondrel-" + stem + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // The stream buffer iterators take raw bytes; formatted reading would skip white space.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ondrel::test

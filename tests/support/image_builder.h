// Writes QXL.WIN containers from a description: geometry, a tree of
// directories and files with their QDOS header fields, free slots, chosen
// cluster placement. Damage is done on the built bytes with the helpers at
// the end, so each fixture says in a line what is broken and where.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "container/directory.h"

namespace ondrel::test {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);
// n bytes of file data in which a 512-byte sector repeats only 251 sectors
// on, so a misplaced read shows; another seed gives other bytes throughout.
Bytes patternData(std::size_t n, std::uint8_t seed = 0);

struct FileSpec {
    std::string name;
    Bytes data;
    std::uint8_t type = 0;
    std::uint8_t access = 0;
    std::uint32_t dataSpace = 0;
    std::uint32_t extraInfo = 0;
    std::uint32_t updateDate = 0;
    std::uint16_t version = 0;
    std::uint32_t backupDate = 0;
    // False for an entry without a chain (first cluster 0), as some tools
    // store files of length 64.
    bool allocate = true;
};

// A QDOS executable (type 1) with the data space it asks for.
FileSpec executable(std::string name, Bytes data, std::uint32_t dataSpace);

struct Geometry {
    std::uint16_t sectorsPerCluster = 1;
    // 0: just enough clusters for the tree, plus spareClusters.
    std::uint16_t clusterCount = 0;
    std::uint16_t spareClusters = 4;
    std::string mediumName = "WIN1";
    std::uint32_t updateCheck = 0x12340005;
    // Allocate the clusters of files in a scattered, deterministic order.
    bool scatter = false;
};

class ImageBuilder {
public:
    using Node = int;

    explicit ImageBuilder(Geometry geometry = {});

    Node root() const { return 0; }
    Node addFile(Node dir, FileSpec fileSpec);
    Node addFile(Node dir, const std::string& name, std::string_view text, std::uint8_t type = 0);
    Node addDir(Node dir, const std::string& name);
    // A free slot: 64 zero bytes.
    void addFreeSlot(Node dir);
    // A slot written verbatim, with no chain of its own.
    void addRawSlot(Node dir, const QdosHeader& entry);
    // The chain of node takes these clusters, in order (extra clusters are
    // allocated normally if the node needs more).
    void place(Node node, std::vector<std::uint16_t> clusters);
    // Changes the entry of node as written in its parent (after its chain
    // and length are laid out).
    void patchEntry(Node node, std::function<void(QdosHeader&)> patch);

    Bytes build();
    // The same container written straight to a file, without holding it in
    // memory (free clusters are left as holes, which read as zeros).
    void writeTo(const std::string& path);

    // After build(): the layout.
    std::uint32_t clusterSize() const { return 512u * geometry_.sectorsPerCluster; }
    std::uint16_t clusterCount() const { return clusterCount_; }
    std::uint16_t mapClusters() const { return mapClusters_; }
    const std::vector<std::uint16_t>& chain(Node node) const;
    // File offset of the node's entry in its parent's directory data.
    std::uint64_t entryOffset(Node node) const;
    // The QDOS header written for node (its entry in its parent directory).
    QdosHeader entry(Node node) const;
    // Content of the node's file as stored: 64-byte header copy + data.
    const Bytes& content(Node node) const;

private:
    struct Item {
        Node parent = -1;
        std::size_t slot = 0;  // in the parent directory
        bool directory = false;
        bool raw = false;
        FileSpec fileSpec;
        QdosHeader rawEntry;
        std::vector<Node> slots;  // for directories; -1 is a free slot
        std::vector<std::uint16_t> placement;
        std::vector<std::function<void(QdosHeader&)>> patches;
        // layout
        Bytes content;
        std::vector<std::uint16_t> chain;
        QdosHeader written;
        std::uint64_t entryOffset = 0;
    };
    void layoutContent(Node node);
    // Lays the container out; head receives the header and map clusters
    // (with whole, the whole container), put every chain's bytes.
    void assemble(Bytes& head, bool whole,
                  const std::function<void(std::uint64_t offset, const std::uint8_t* bytes, std::size_t n)>& put);
    QdosHeader makeEntry(Node node) const;
    std::uint64_t offsetInChain(const Item& item, std::uint64_t offset) const;

    Geometry geometry_;
    std::vector<Item> items_;
    std::uint16_t clusterCount_ = 0;
    std::uint16_t mapClusters_ = 0;
};

// Damage on built images.
void setMapEntry(Bytes& image, std::uint16_t cluster, std::uint16_t next);
std::uint16_t mapEntry(const Bytes& image, std::uint16_t cluster);
void setWord(Bytes& image, std::uint64_t offset, std::uint16_t value);
void setLong(Bytes& image, std::uint64_t offset, std::uint32_t value);

// Directories "d" nested levels deep, each one's entry written twice in its
// parent (the second copy in the slot after it), so both entries share one
// chain: 2^levels paths for a walk that follows every entry.
Bytes sharedDirectoryChain(int levels);

// A root holding a directory "loop" whose entry names the root's own chain
// and length, so it holds itself, and a file "file" beside it.
Bytes rootLoopImage();
// A root holding a directory "d" of `files` files (named f0, f1, ...) whose
// chain's last cluster links back to its first, and whose length claims the
// most slots a directory has: a listing that follows the chain without
// bounds goes round it until the slot limit.
Bytes loopingDirectoryImage(int files);

// A header-only image: 64 bytes of a valid QLWA header and the given number
// of clusters of zeros after it, for header rule tables.
Bytes minimalHeader(std::uint16_t sectorsPerCluster, std::uint16_t clusterCount);

// Writes bytes to a file; returns the path.
std::string writeFile(const std::string& path, const Bytes& bytes);
// A new empty folder under the system's temporary folder.
std::string makeTempDir(const std::string& stem);
Bytes readFile(const std::string& path);

}  // namespace ondrel::test

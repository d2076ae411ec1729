// One file (or directory) of a container, given by its first cluster and its
// length. Follows its cluster chain through the map once and incrementally,
// keeps the cluster buffers it has read, and serves 64-byte records and the
// whole file's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "container/qlwa_map.h"

namespace ondrel {

// The most bytes ForEachSpan gathers into one merged read (and holds for
// it at a time).
inline constexpr std::size_t kMergedReadWindow = std::size_t{1} << 20;

class TQlwaCachedFile {
public:
    // Stores its arguments and computes the cluster count; reads nothing.
    TQlwaCachedFile(TQlwaMap& map, std::uint16_t firstCluster, std::uint32_t length);
    virtual ~TQlwaCachedFile();
    TQlwaCachedFile(const TQlwaCachedFile&) = delete;
    TQlwaCachedFile& operator=(const TQlwaCachedFile&) = delete;

    std::uint32_t Length() const { return length_; }
    std::uint16_t FirstCluster() const { return firstCluster_; }
    // n = ceil(L / S), computed without overflow.
    std::uint32_t ClusterCount() const { return clusterCount_; }
    TQlwaMap& Map() const { return map_; }

    // The buffer of the cluster at chain position p, read on first use and kept.
    const ClusterBuffer& ClusterData(std::uint16_t p);
    bool IsCached(std::uint32_t p) const;
    void ReleaseCluster(std::uint32_t p);
    void ClearCache();
    std::int32_t CachedClusters() const { return held_; }
    std::uint32_t CacheBytes() const;
    // Number of chain positions known so far.
    std::uint32_t KnownPositions() const { return static_cast<std::uint32_t>(chain_.size()); }
    // The cluster at a known chain position.
    std::uint16_t ChainEntry(std::uint32_t p) const { return chain_.at(p); }

    // Record i (file bytes 64i .. 64i+63) inside a held cluster buffer, or
    // nullptr when i >= L div 64.
    const std::uint8_t* Record(std::uint16_t i);

    // The L - 64 data bytes followed by one zero byte. Holds no new cluster
    // buffer afterwards.
    std::vector<std::uint8_t> ReadAll();

    // Raises "unexpected end of QLWA file" when the container cannot hold a
    // file of this length: more clusters than the container has, or more
    // data bytes than the container file holds.
    void CheckLength() const;

    // The file bytes [from, to) (offsets from the start of the file, its
    // header copy included), in order, without holding any new cluster: the
    // bytes of consecutive clusters that are not held go to readRun(container
    // offset, size) as one run, cut into pieces of at most maxRun bytes; the
    // bytes of held clusters go to copy. A position that cannot be read
    // raises the error ClusterData raises, after the runs before it have
    // been passed on. to must not pass the file's length.
    //
    // With SpanReads::Merged, the readable positions are taken in windows
    // of at most min(maxRun, kMergedReadWindow) bytes, and a window whose
    // clusters lie close together but out of order (a chain that runs
    // backwards, or hops to and fro), in at most half as many runs of
    // neighbours in the container as in chain order, is read here instead,
    // one read per run of neighbours in container order, into a buffer of
    // the window's size; its bytes then go to copy in chain order. InChainOrder leaves every read to readRun (for a
    // caller that reads nothing, as a check of the chain).
    using RunReader = std::function<void(std::uint64_t offset, std::size_t size)>;
    using SpanCopier = std::function<void(const std::uint8_t* data, std::size_t size)>;
    enum class SpanReads { Merged, InChainOrder };
    void ForEachSpan(std::uint64_t from, std::uint64_t to, std::size_t maxRun, const RunReader& readRun,
                     const SpanCopier& copy, SpanReads reads = SpanReads::Merged);

private:
    void makeKnown(std::uint32_t p);

    TQlwaMap& map_;
    std::uint16_t firstCluster_;
    std::uint32_t clusterCount_;
    std::uint32_t length_;
    std::vector<ClusterBuffer> buffers_;  // an empty slot is an empty buffer
    std::vector<std::uint16_t> chain_;
    std::int32_t held_ = 0;
};

}  // namespace ondrel

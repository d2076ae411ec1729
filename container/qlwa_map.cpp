/*
 * Gives access to a container by cluster and follows its cluster map. The constructor reads and
 * checks the header, which fixes the cluster size and count that every later bounds test uses.
 * NextCluster loads a map cluster through ReadCluster when it is first needed and keeps it for
 * later calls.
 */
#include "container/qlwa_map.h"

#include "container/bytes.h"
#include "container/error.h"

namespace ondrel {

TQlwaMap::TQlwaMap(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {
    std::uint8_t raw[TQlwaHeader::kSize] = {};
    if (!source_ || source_->readAt(0, raw, sizeof raw) != sizeof raw) {
        throw QlwaError(errors::kNotQxlWin);
    }
    header_ = TQlwaHeader(raw);
    wordsPerCluster_ = 256u * header_.sectorsPerCluster();
    clusterCount_ = header_.clusterCount();
    if (!IsValidQlwaHeader(raw)) throw QlwaError(errors::kNotQxlWin);
}

ClusterBuffer TQlwaMap::ReadCluster(std::uint16_t c) const {
    if (c >= clusterCount_) throw QlwaError(errors::kClusterIndexTooBig);
    // A cluster the container file does not hold is refused before its
    // buffer is allocated (clusters can be as large as 32 MB).
    if ((std::uint64_t{c} + 1) * ClusterSize() > source_->size()) throw QlwaError(errors::kUnexpectedEnd);
    ClusterBuffer buffer(ClusterSize());
    ReadSpan(std::uint64_t{c} * ClusterSize(), buffer.size(), buffer.data());
    return buffer;
}

void TQlwaMap::ReadSpan(std::uint64_t offset, std::size_t n, std::uint8_t* dst) const {
    if (offset + n > std::uint64_t{clusterCount_} * ClusterSize()) throw QlwaError(errors::kClusterIndexTooBig);
    if (source_->readAt(offset, dst, n) != n) throw QlwaError(errors::kUnexpectedEnd);
}

std::uint16_t TQlwaMap::NextCluster(std::uint16_t c) {
    if (c >= clusterCount_) return 0;
    // The map starts right after the 64-byte header, 32 words into cluster 0. With 4 sectors per
    // cluster there are 1024 words in each: cluster 1000 has word 1032, which is word 8 of map
    // cluster 1. The header check refuses 0 sectors per cluster, so the division has a divisor.
    const std::uint32_t k = std::uint32_t{c} + 32;
    const std::uint32_t m = k / wordsPerCluster_;
    const std::uint32_t w = k % wordsPerCluster_;
    if (mapClusters_.size() < m + 1) mapClusters_.resize(m + 1);
    if (mapClusters_[m].empty()) mapClusters_[m] = ReadCluster(static_cast<std::uint16_t>(m));
    return be16(mapClusters_[m].data() + 2 * w);
}

}  // namespace ondrel

// One open container: its byte source, its header and the map clusters
// loaded so far.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "container/qlwa_header.h"
#include "container/source.h"

namespace ondrel {

using ClusterBuffer = std::vector<std::uint8_t>;

class TQlwaMap {
public:
    // Reads and checks the 64-byte header; reads nothing else. Raises
    // "Not a QXL.WIN-formatted file !" when the header is not a QLWA header
    // (or the source holds fewer than 64 bytes).
    explicit TQlwaMap(std::unique_ptr<ByteSource> source);
    TQlwaMap(const TQlwaMap&) = delete;
    TQlwaMap& operator=(const TQlwaMap&) = delete;

    const TQlwaHeader& Header() const { return header_; }
    std::uint32_t ClusterSize() const { return 2 * wordsPerCluster_; }
    std::uint32_t ClusterCount() const { return clusterCount_; }

    // A new buffer with the S bytes of cluster c. Raises "cluster index too
    // big" when c is not below the cluster count, and "unexpected end of QLWA
    // file" when the container file ends before the cluster does.
    ClusterBuffer ReadCluster(std::uint16_t c) const;
    // Reads n bytes at offset (inside clusters 0 .. count-1) into dst, with
    // one read; raises "unexpected end of QLWA file" when the container file
    // ends first.
    void ReadSpan(std::uint64_t offset, std::size_t n, std::uint8_t* dst) const;

    // The map entry of cluster c, or 0 when c is not below the cluster count.
    std::uint16_t NextCluster(std::uint16_t c);

    ByteSource& source() const { return *source_; }

private:
    std::unique_ptr<ByteSource> source_;
    TQlwaHeader header_;
    std::vector<ClusterBuffer> mapClusters_;  // an empty slot is an empty buffer
    std::uint32_t wordsPerCluster_ = 0;
    std::uint32_t clusterCount_ = 0;
};

}  // namespace ondrel

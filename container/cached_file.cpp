#include "container/cached_file.h"

#include <algorithm>
#include <cstring>

#include "container/error.h"

namespace ondrel {

TQlwaCachedFile::TQlwaCachedFile(TQlwaMap& map, std::uint16_t firstCluster, std::uint32_t length)
    : map_(map),
      firstCluster_(firstCluster),
      clusterCount_(static_cast<std::uint32_t>((std::uint64_t{length} + map.ClusterSize() - 1) /
                                               map.ClusterSize())),
      length_(length) {}

TQlwaCachedFile::~TQlwaCachedFile() { ClearCache(); }

void TQlwaCachedFile::makeKnown(std::uint32_t p) {
    if (p >= clusterCount_) throw QlwaError(errors::kReadingPastEnd);
    const std::size_t known = chain_.size();
    if (known > p) return;
    // The tables grow geometrically: an exact reserve here made a file's
    // first ReadAll quadratic in its number of clusters.
    buffers_.resize(p + 1);
    for (std::size_t k = known; k <= p; ++k) {
        const std::uint16_t c = k == 0 ? firstCluster_ : map_.NextCluster(chain_[k - 1]);
        chain_.push_back(c);
    }
}

const ClusterBuffer& TQlwaCachedFile::ClusterData(std::uint16_t p) {
    makeKnown(p);
    if (buffers_[p].empty()) {
        const std::uint16_t c = chain_[p];
        if (c == 0) throw QlwaError(errors::kUnexpectedEnd);
        buffers_[p] = map_.ReadCluster(c);
        ++held_;
    }
    return buffers_[p];
}

bool TQlwaCachedFile::IsCached(std::uint32_t p) const { return p < buffers_.size() && !buffers_[p].empty(); }

void TQlwaCachedFile::ReleaseCluster(std::uint32_t p) {
    if (!IsCached(p)) return;
    ClusterBuffer().swap(buffers_[p]);
    --held_;
}

void TQlwaCachedFile::ClearCache() {
    buffers_.clear();
    chain_.clear();
    held_ = 0;
}

std::uint32_t TQlwaCachedFile::CacheBytes() const {
    return map_.ClusterSize() * static_cast<std::uint32_t>(held_) + 6u * static_cast<std::uint32_t>(chain_.size());
}

const std::uint8_t* TQlwaCachedFile::Record(std::uint16_t i) {
    if (i >= length_ / 64) return nullptr;
    const std::uint32_t perCluster = map_.ClusterSize() / 64;
    const ClusterBuffer& data = ClusterData(static_cast<std::uint16_t>(i / perCluster));
    return data.data() + 64 * (i % perCluster);
}

std::vector<std::uint8_t> TQlwaCachedFile::ReadAll() {
    if (length_ < 64) throw QlwaError(errors::kPastEndOfBuffer);
    // A length the container cannot hold is refused before anything is
    // allocated: the file would need more clusters than the container has,
    // or more bytes than the container file holds.
    if (clusterCount_ > map_.ClusterCount() || length_ - 64 > map_.source().size()) {
        throw QlwaError(errors::kUnexpectedEnd);
    }
    const std::uint32_t S = map_.ClusterSize();
    const std::uint32_t n = clusterCount_;
    std::vector<std::uint8_t> out(length_ - 63);
    out[length_ - 64] = 0;
    std::size_t written = 0;

    // The bytes of positions that are not cached are read straight into the
    // output, and the bytes of consecutive clusters with one read: a file
    // whose chain runs in order is read with a single read of its L - 64
    // data bytes. Cached positions are copied from their buffers; positions
    // that cannot be read go through ClusterData, which raises the error,
    // and so does the one cluster of a file of length 64, which holds no
    // data but is still read.
    std::uint64_t runOffset = 0;  // container offset of the pending read
    std::size_t runBytes = 0;
    auto flush = [&] {
        if (runBytes == 0) return;
        map_.ReadSpan(runOffset, runBytes, out.data() + written);
        written += runBytes;
        runBytes = 0;
    };
    auto copySpan = [&](const std::uint8_t* from, std::size_t count) {
        if (written + count > length_ - 64) throw QlwaError(errors::kPastEndOfBuffer);
        std::memcpy(out.data() + written, from, count);
        written += count;
    };

    for (std::uint32_t p = 0; p < n; ++p) {
        try {
            makeKnown(p);
        } catch (...) {
            flush();
            throw;
        }
        const std::uint16_t c = chain_[p];
        const std::size_t begin = p == 0 ? 64 : 0;
        const std::size_t end = (p == n - 1 && length_ % S != 0) ? length_ % S : S;
        if (!IsCached(p) && c != 0 && c < map_.ClusterCount() && end > begin) {
            const std::uint64_t offset = std::uint64_t{c} * S + begin;
            if (runBytes > 0 && runOffset + runBytes != offset) flush();
            if (runBytes == 0) runOffset = offset;
            if (written + runBytes + (end - begin) > length_ - 64) throw QlwaError(errors::kPastEndOfBuffer);
            runBytes += end - begin;
            continue;
        }
        flush();
        const bool held = IsCached(p);
        const ClusterBuffer& data = ClusterData(static_cast<std::uint16_t>(p));
        copySpan(data.data() + begin, end - begin);
        if (!held) ReleaseCluster(p);
    }
    flush();
    return out;
}

}  // namespace ondrel

#include "container/cached_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "container/error.h"

namespace ondrel {

TQlwaCachedFile::TQlwaCachedFile(TQlwaMap& map, std::uint16_t firstCluster, std::uint32_t length)
    : map_(map),
      firstCluster_(firstCluster),
      clusterCount_(static_cast<std::uint32_t>((std::uint64_t{length} + map.ClusterSize() - 1) / map.ClusterSize())),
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

void TQlwaCachedFile::CheckLength() const {
    if (clusterCount_ > map_.ClusterCount() || (length_ > 64 && length_ - 64 > map_.source().size())) {
        throw QlwaError(errors::kUnexpectedEnd);
    }
}

void TQlwaCachedFile::ForEachSpan(std::uint64_t from, std::uint64_t to, std::size_t maxRun, const RunReader& readRun,
                                  const SpanCopier& copy) {
    if (from >= to) return;
    const std::uint32_t S = map_.ClusterSize();
    // Positions that are not held and whose cluster lies inside the
    // container are read straight from the container, the bytes of
    // consecutive clusters with one read. Held positions are copied from
    // their buffers; positions that cannot be read go through ClusterData,
    // which raises the error.
    std::uint64_t runOffset = 0;  // container offset of the pending read
    std::size_t runBytes = 0;
    auto pass = [&](std::size_t n) {
        readRun(runOffset, n);
        runOffset += n;
        runBytes -= n;
    };
    auto flush = [&] {
        while (runBytes > 0) pass(std::min(runBytes, maxRun));
    };

    const std::uint32_t last = static_cast<std::uint32_t>((to - 1) / S);
    for (std::uint32_t p = static_cast<std::uint32_t>(from / S); p <= last; ++p) {
        try {
            makeKnown(p);
        } catch (...) {
            flush();
            throw;
        }
        const std::uint16_t c = chain_[p];
        const std::uint64_t start = std::uint64_t{p} * S;
        const std::size_t begin = static_cast<std::size_t>(std::max(from, start) - start);
        const std::size_t end = static_cast<std::size_t>(std::min(to, start + S) - start);
        if (!IsCached(p) && c != 0 && c < map_.ClusterCount()) {
            const std::uint64_t offset = std::uint64_t{c} * S + begin;
            if (runBytes > 0 && runOffset + runBytes != offset) flush();
            if (runBytes == 0) runOffset = offset;
            runBytes += end - begin;
            while (runBytes >= maxRun) pass(maxRun);
            continue;
        }
        flush();
        const bool held = IsCached(p);
        const ClusterBuffer& data = ClusterData(static_cast<std::uint16_t>(p));
        copy(data.data() + begin, end - begin);
        if (!held) ReleaseCluster(p);
    }
    flush();
}

std::vector<std::uint8_t> TQlwaCachedFile::ReadAll() {
    if (length_ < 64) throw QlwaError(errors::kPastEndOfBuffer);
    // A length the container cannot hold is refused before anything is
    // allocated.
    CheckLength();
    std::vector<std::uint8_t> out(length_ - 63);
    out[length_ - 64] = 0;
    if (length_ == 64) {
        // No data, but the one cluster is still read.
        const bool held = IsCached(0);
        ClusterData(0);
        if (!held) ReleaseCluster(0);
        return out;
    }
    // A file whose chain runs in order is read with a single read of its
    // L - 64 data bytes.
    std::size_t written = 0;
    auto room = [&](std::size_t n) {
        if (written + n > length_ - 64) throw QlwaError(errors::kPastEndOfBuffer);
    };
    ForEachSpan(
        64, length_, SIZE_MAX,
        [&](std::uint64_t offset, std::size_t n) {
            room(n);
            map_.ReadSpan(offset, n, out.data() + written);
            written += n;
        },
        [&](const std::uint8_t* data, std::size_t n) {
            room(n);
            std::memcpy(out.data() + written, data, n);
            written += n;
        });
    return out;
}

}  // namespace ondrel

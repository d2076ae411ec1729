#include "container/cached_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <numeric>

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

namespace {

// One position's bytes inside a merge window: where they lie in the
// container, and where they start among the window's bytes (chain order).
struct WindowSpan {
    std::uint64_t offset;
    std::size_t size;
    std::size_t at;
};

// The number of reads that give the spans' bytes taken in the given order,
// one read for each stretch of spans that follow each other in the
// container.
template <typename Index>
std::size_t readsInOrder(const std::vector<WindowSpan>& spans, Index index) {
    std::size_t reads = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const WindowSpan& s = spans[index(k)];
        if (k == 0 || spans[index(k - 1)].offset + spans[index(k - 1)].size != s.offset) ++reads;
    }
    return reads;
}

}  // namespace

void TQlwaCachedFile::ForEachSpan(std::uint64_t from, std::uint64_t to, std::size_t maxRun, const RunReader& readRun,
                                  const SpanCopier& copy, SpanReads reads) {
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
    auto addToRun = [&](std::uint64_t offset, std::size_t n) {
        if (runBytes > 0 && runOffset + runBytes != offset) flush();
        if (runBytes == 0) runOffset = offset;
        runBytes += n;
        while (runBytes >= maxRun) pass(maxRun);
    };

    // The readable positions are taken in windows of at most `window`
    // bytes. A window whose clusters lie in at most half as many runs when
    // sorted by their place in the container as in chain order (a chain
    // that runs backwards, or hops between neighbours) is read sorted, one
    // read per run of adjacent clusters, into a buffer of the window's
    // size, and its bytes are passed on in chain order from there. Other
    // windows join the runs of chain order.
    const std::size_t window = std::min(maxRun, kMergedReadWindow);
    std::vector<WindowSpan> spans;
    std::vector<std::size_t> order;  // span indices sorted by container offset
    std::vector<std::size_t> place;  // each span's start in merged
    std::vector<std::uint8_t> merged;
    auto readMerged = [&] {
        if (reads == SpanReads::InChainOrder || spans.size() < 2) return false;
        // Spans already in container order (a chain in order, with gaps or
        // without) gain nothing from sorting.
        const bool ascending = std::is_sorted(
            spans.begin(), spans.end(), [](const WindowSpan& a, const WindowSpan& b) { return a.offset < b.offset; });
        if (ascending) return false;
        // Nor do clusters spread at random: sorting is only tried when a
        // quarter of the steps in the chain go to a cluster close by.
        std::size_t near = 0;
        for (std::size_t i = 1; i < spans.size(); ++i) {
            const std::uint64_t a = spans[i - 1].offset;
            const std::uint64_t b = spans[i].offset;
            if ((a > b ? a - b : b - a) <= 4 * std::uint64_t{S}) ++near;
        }
        if (near * 4 < spans.size()) return false;
        order.resize(spans.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return spans[a].offset < spans[b].offset || (spans[a].offset == spans[b].offset && a < b);
        });
        const auto sorted = [&](std::size_t k) { return order[k]; };
        const auto inChain = [](std::size_t k) { return k; };
        // The copy back into chain order costs about what a read saves
        // on a file in the page cache: only far fewer reads are worth it.
        if (2 * readsInOrder(spans, sorted) > readsInOrder(spans, inChain)) return false;
        merged.resize(spans.back().at + spans.back().size);
        place.resize(spans.size());
        try {
            std::size_t at = 0;
            for (std::size_t k = 0; k < order.size();) {
                std::size_t j = k + 1;
                std::size_t n = spans[order[k]].size;
                while (j < order.size() &&
                       spans[order[j - 1]].offset + spans[order[j - 1]].size == spans[order[j]].offset)
                    n += spans[order[j++]].size;
                map_.ReadSpan(spans[order[k]].offset, n, merged.data() + at);
                for (; k < j; ++k) {
                    place[order[k]] = at;
                    at += spans[order[k]].size;
                }
            }
        } catch (const QlwaError&) {
            // The container file ends inside the window: it is read again
            // in chain order, so that what comes before the failing
            // position is passed on first.
            return false;
        }
        flush();
        for (std::size_t i = 0; i < spans.size();) {
            std::size_t j = i + 1;
            std::size_t n = spans[i].size;
            while (j < spans.size() && place[j] == place[j - 1] + spans[j - 1].size) n += spans[j++].size;
            copy(merged.data() + place[i], n);
            i = j;
        }
        return true;
    };

    const std::uint32_t last = static_cast<std::uint32_t>((to - 1) / S);
    std::uint32_t p = static_cast<std::uint32_t>(from / S);
    while (p <= last) {
        // The readable positions from p on, up to the window's size.
        spans.clear();
        std::size_t bytes = 0;
        std::exception_ptr failure;
        for (std::uint32_t q = p; q <= last; ++q) {
            try {
                makeKnown(q);
            } catch (...) {
                failure = std::current_exception();
                break;
            }
            const std::uint16_t c = chain_[q];
            if (IsCached(q) || c == 0 || c >= map_.ClusterCount()) break;
            const std::uint64_t start = std::uint64_t{q} * S;
            const std::size_t begin = static_cast<std::size_t>(std::max(from, start) - start);
            const std::size_t end = static_cast<std::size_t>(std::min(to, start + S) - start);
            if (!spans.empty() && bytes + (end - begin) > window) break;
            spans.push_back({std::uint64_t{c} * S + begin, end - begin, bytes});
            bytes += end - begin;
        }
        if (!spans.empty() && !readMerged()) {
            for (const WindowSpan& s : spans) addToRun(s.offset, s.size);
        }
        p += static_cast<std::uint32_t>(spans.size());
        if (failure) {
            flush();
            std::rethrow_exception(failure);
        }
        if (p > last || !spans.empty()) continue;
        // A held position, or one that cannot be read.
        flush();
        const std::uint64_t start = std::uint64_t{p} * S;
        const std::size_t begin = static_cast<std::size_t>(std::max(from, start) - start);
        const std::size_t end = static_cast<std::size_t>(std::min(to, start + S) - start);
        const bool held = IsCached(p);
        const ClusterBuffer& data = ClusterData(static_cast<std::uint16_t>(p));
        copy(data.data() + begin, end - begin);
        if (!held) ReleaseCluster(p);
        ++p;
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

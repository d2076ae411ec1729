#include "container/entry_data.h"

#include <algorithm>
#include <cstring>

#include "container/error.h"

namespace ondrel {

void StreamBytes(const std::uint8_t* data, std::size_t size, const DataSink& sink) {
    for (std::size_t at = 0; at < size; at += kStreamChunk) sink(data + at, std::min(kStreamChunk, size - at));
}

EntryData::EntryData(TQlwaMap& map, const QdosHeader& entry)
    : map_(map), file_(map, entry.firstCluster(), entry.length()) {}

std::uint64_t EntryData::Size() const { return file_.Length() <= 64 ? 0 : file_.Length() - 64; }

void EntryData::Stream(const DataSink& sink) {
    const std::uint64_t size = Size();
    if (size == 0) return;
    file_.CheckLength();
    buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kStreamChunk)));
    // Runs are read into the buffer behind each other and the buffer is
    // delivered when the next run does not fit, so a scattered file reaches
    // the sink in full pieces too.
    std::size_t fill = 0;
    auto deliver = [&] {
        if (fill == 0) return;
        const std::size_t n = fill;
        fill = 0;
        sink(buffer_.data(), n);
    };
    try {
        file_.ForEachSpan(
            64, file_.Length(), buffer_.size(),
            [&](std::uint64_t offset, std::size_t n) {
                if (fill + n > buffer_.size()) deliver();
                map_.ReadSpan(offset, n, buffer_.data() + fill);
                fill += n;
            },
            [&](const std::uint8_t* data, std::size_t n) {
                while (n > 0) {
                    if (fill == buffer_.size()) deliver();
                    const std::size_t k = std::min(n, buffer_.size() - fill);
                    std::memcpy(buffer_.data() + fill, data, k);
                    fill += k;
                    data += k;
                    n -= k;
                }
            });
    } catch (...) {
        // What was read before the failing position still goes out (a
        // failing sink left nothing pending).
        deliver();
        throw;
    }
    deliver();
}

void EntryData::Check() {
    if (Size() == 0) return;
    file_.CheckLength();
    const std::uint64_t end = map_.source().size();
    file_.ForEachSpan(
        64, file_.Length(), SIZE_MAX,
        [&](std::uint64_t offset, std::size_t n) {
            if (offset + n > end) throw QlwaError(errors::kUnexpectedEnd);
        },
        [](const std::uint8_t*, std::size_t) {}, TQlwaCachedFile::SpanReads::InChainOrder);
}

std::size_t EntryData::Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    const std::uint64_t size = Size();
    if (offset >= size || n == 0) return 0;
    file_.CheckLength();
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, size - offset));
    std::size_t done = 0;
    file_.ForEachSpan(
        64 + offset, 64 + offset + count, SIZE_MAX,
        [&](std::uint64_t at, std::size_t k) {
            map_.ReadSpan(at, k, out + done);
            done += k;
        },
        [&](const std::uint8_t* data, std::size_t k) {
            std::memcpy(out + done, data, k);
            done += k;
        });
    return count;
}

std::vector<std::uint8_t> EntryData::ReadAll() {
    if (Size() == 0) return {0};
    return file_.ReadAll();
}

}  // namespace ondrel

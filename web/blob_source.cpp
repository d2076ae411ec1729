#include "web/blob_source.h"

#include <algorithm>

#include <emscripten.h>

// The worker keeps its Blobs in Module.ondrelBlobs (worker.js). Offsets
// travel as doubles: exact up to 2^53 bytes.
EM_JS(int, ondrel_blob_read, (int blobId, double offset, std::uint8_t* dst, int n), {
    const blob = Module.ondrelBlobs.get(blobId);
    if (!blob) return 0;
    const end = Math.min(blob.size, offset + n);
    if (offset >= end) return 0;
    try {
        const buffer = new FileReaderSync().readAsArrayBuffer(blob.slice(offset, end));
        const length = buffer.byteLength;
        HEAPU8.set(new Uint8Array(buffer), dst);
        return length;
    } catch (e) {
        return 0;
    }
});

EM_JS(void, ondrel_blob_release, (int blobId), { Module.ondrelBlobs.delete(blobId); });

namespace ondrel::web {

BlobSource::~BlobSource() { ondrel_blob_release(blobId_); }

std::size_t BlobSource::readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) {
    ++reads_;
    constexpr std::size_t kWindow = std::size_t{1} << 20;
    constexpr std::size_t kSmall = std::size_t{64} << 10;
    if (n > kSmall || offset >= size_) return readBlob(offset, dst, n);
    if (offset < windowAt_ || offset + n > windowAt_ + window_.size()) {
        windowAt_ = offset / kWindow * kWindow;
        window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(2 * kWindow, size_ - windowAt_)));
        window_.resize(readBlob(windowAt_, window_.data(), window_.size()));
        if (offset + n > windowAt_ + window_.size()) {
            // Beyond what the browser gave: read as asked, short as it comes.
            window_.clear();
            return readBlob(offset, dst, n);
        }
    }
    std::copy_n(window_.data() + (offset - windowAt_), n, dst);
    return n;
}

std::size_t BlobSource::readBlob(std::uint64_t offset, std::uint8_t* dst, std::size_t n) {
    std::size_t done = 0;
    // One slice at a time stays well below the browser's limits on one
    // ArrayBuffer.
    constexpr std::size_t kSlice = std::size_t{64} << 20;
    while (done < n) {
        const std::size_t want = std::min(kSlice, n - done);
        const int got =
            ondrel_blob_read(blobId_, static_cast<double>(offset + done), dst + done, static_cast<int>(want));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < want) break;
    }
    return done;
}

}  // namespace ondrel::web

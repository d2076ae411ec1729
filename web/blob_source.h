// A container's bytes read from a browser File (a Blob) in slices, inside
// the Web Worker that runs the core: only the slices the core asks for are
// read, so a container of any size opens without being copied into memory.
#pragma once

#include <cstdint>
#include <vector>

#include "container/source.h"

namespace ondrel::web {

class BlobSource : public ByteSource {
public:
    // The Blob the worker registered under blobId; size is its size in bytes.
    BlobSource(int blobId, std::uint64_t size) : blobId_(blobId), size_(size) {}
    ~BlobSource() override;
    BlobSource(const BlobSource&) = delete;
    BlobSource& operator=(const BlobSource&) = delete;

    // A read that the browser refuses (the file was changed or removed
    // meanwhile) comes back short, as a failed read of a file does.
    std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override;
    std::uint64_t size() const override { return size_; }

private:
    // One read of the Blob, as the browser answers it.
    std::size_t readBlob(std::uint64_t offset, std::uint8_t* dst, std::size_t n);

    int blobId_;
    std::uint64_t size_;
    // Small reads (a cluster, a directory's records, a file's last byte)
    // are served from one window of the Blob read at once: each read of the
    // Blob costs far more than its bytes, and a walk of the tree reads
    // near where it read last.
    std::vector<std::uint8_t> window_;
    std::uint64_t windowAt_ = 0;
};

}  // namespace ondrel::web

// Where a container's bytes come from: a file opened read-only, or memory.
// Every read names its offset, so no read depends on where another one left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ondrel {

// One place a scattered read fills: size bytes at dst.
struct ReadPiece {
    std::uint8_t* dst;
    std::size_t size;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes at offset into dst; returns how many were read
    // (fewer only at the end of the data).
    virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) = 0;
    // Reads the bytes from offset on into the pieces in turn, as one read:
    // the first pieces[0].size bytes into pieces[0].dst, the next ones into
    // pieces[1].dst, and so on. Returns how many bytes were read in all
    // (fewer only at the end of the data: the pieces are filled in order up
    // to there). Counts one read. This default reads the pieces one by one
    // with readAt.
    virtual std::size_t readScatter(std::uint64_t offset, std::span<const ReadPiece> pieces);
    // Size of the data in bytes.
    virtual std::uint64_t size() const = 0;
    // Number of reads so far, each readAt or readScatter call one (for
    // tests and measurements).
    std::uint64_t readCount() const { return reads_; }

protected:
    std::uint64_t reads_ = 0;
};

// A file opened for reading only; the file is never written.
class FileSource : public ByteSource {
public:
    // Returns nothing when the file cannot be opened for reading (errno
    // then says why: EISDIR for a folder).
    static std::unique_ptr<FileSource> open(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override;
    // One preadv for up to IOV_MAX pieces (more calls where the system
    // cuts the read short).
    std::size_t readScatter(std::uint64_t offset, std::span<const ReadPiece> pieces) override;
    std::uint64_t size() const override { return size_; }

private:
    struct Key {};

public:
    FileSource(Key, int fd, std::uint64_t size) : fd_(fd), size_(size) {}

private:
    int fd_;
    std::uint64_t size_;
};

// Bytes held in memory (tests, fuzzing).
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override;
    std::size_t readScatter(std::uint64_t offset, std::span<const ReadPiece> pieces) override;
    std::uint64_t size() const override { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// A source read through another one it does not own (a check's, or a reader's that
// keeps its own).
class BorrowedSource : public ByteSource {
public:
    explicit BorrowedSource(ByteSource& source) : source_(source) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override {
        ++reads_;
        return source_.readAt(offset, dst, n);
    }
    std::size_t readScatter(std::uint64_t offset, std::span<const ReadPiece> pieces) override {
        ++reads_;
        return source_.readScatter(offset, pieces);
    }
    std::uint64_t size() const override { return source_.size(); }

private:
    ByteSource& source_;
};

}  // namespace ondrel

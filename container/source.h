// Where a container's bytes come from: a file opened read-only, or memory.
// Every read names its offset, so no read depends on where another one left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ondrel {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes at offset into dst; returns how many were read
    // (fewer only at the end of the data).
    virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) = 0;
    // Size of the data in bytes.
    virtual std::uint64_t size() const = 0;
    // Number of readAt calls so far (for tests and measurements).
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
    std::uint64_t size() const override { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace ondrel

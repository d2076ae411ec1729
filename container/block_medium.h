// What the floppy and microdrive readers share: files kept as numbered
// blocks of one size (the data is bytes 64 ... L-1 of the blocks joined in
// the order of their numbers), directories of 64-byte slots read through
// those blocks, errors in both languages, and the check's small helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "container/bilingual.h"
#include "container/bilingual_error.h"
#include "container/check.h"
#include "container/error.h"
#include "container/medium.h"

namespace ondrel {

// What the check of a medium that does not open reports: the error's
// finding, the report incomplete.
CheckReport UnopenedReport(const BilingualError& error);

// A source read through another one it does not own (the check's).
class BorrowedSource : public ByteSource {
public:
    explicit BorrowedSource(ByteSource& source) : source_(source) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override {
        ++reads_;
        return source_.readAt(offset, dst, n);
    }
    std::uint64_t size() const override { return source_.size(); }

private:
    ByteSource& source_;
};

namespace block_medium {

// Reads block `index` of one file (blockSize bytes into out) or raises the
// medium's error naming the block.
using FetchBlock = std::function<void(std::uint32_t index, std::uint8_t* out)>;
// Raises the error FetchBlock would raise for `index`, reading nothing.
using ProbeBlock = std::function<void(std::uint32_t index)>;

// The data of a file of length L (the 64-byte header area included) kept as
// blocks: a file of length 64 reads as empty and reads no block.
class BlockFileReader : public EntryReader {
public:
    BlockFileReader(std::uint64_t length, std::uint32_t blockSize, FetchBlock fetch, ProbeBlock probe);
    std::uint64_t Size() const override { return size_; }
    void Stream(const DataSink& sink) override;
    void Check() override;
    std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) override;

private:
    const std::uint8_t* block(std::uint32_t index);

    std::uint64_t size_;
    std::uint32_t blockSize_;
    FetchBlock fetch_;
    ProbeBlock probe_;
    std::vector<std::uint8_t> cache_;
    std::uint32_t cached_ = 0;
    bool haveCache_ = false;
};

// The listing of a directory of length L kept as blocks: slot i (0-based) is
// bytes 64 (i + 1) ... of the directory's data. It lists at most the slots
// maxBlocks blocks can hold; Finish raises tooLong() when the length asks
// for more. refOf gives the handle of the entry in a slot (called for slots
// in use only); claim(index) is called before block `index` is first read.
class BlockDirectoryCursor : public DirectoryCursor {
public:
    BlockDirectoryCursor(std::uint64_t length, std::uint32_t blockSize, std::uint32_t maxBlocks, FetchBlock fetch,
                         std::function<std::uint64_t(std::uint32_t slot, const QdosHeader&)> refOf,
                         std::function<void(std::uint32_t index)> claim, std::function<void()> tooLong);
    std::uint32_t Slots() const override { return slots_; }
    MediumEntry Entry(std::uint32_t slot) override;
    void Finish() override;

private:
    std::uint64_t length_;
    std::uint32_t blockSize_;
    std::uint32_t slots_;
    bool cut_;
    FetchBlock fetch_;
    std::function<std::uint64_t(std::uint32_t, const QdosHeader&)> refOf_;
    std::function<void(std::uint32_t)> claim_;
    std::function<void()> tooLong_;
    std::vector<std::uint8_t> cache_;
    std::uint32_t cached_ = 0;
    bool haveCache_ = false;
};

// ceil(length / blockSize): the blocks a file of that length occupies (one
// for an empty file of length 64).
inline std::uint64_t BlocksFor(std::uint64_t length, std::uint32_t blockSize) {
    return (length + blockSize - 1) / blockSize;
}

// The values of the findings.
inline CheckValue Number(std::uint64_t n) { return {CheckValue::Kind::Number, n, {}}; }
inline CheckValue Text(std::string t) { return {CheckValue::Kind::Text, 0, std::move(t)}; }
inline CheckValue ByteCount(std::uint64_t n) { return {CheckValue::Kind::Bytes, n, {}}; }
inline CheckValue BlockCount(std::uint64_t n) { return {CheckValue::Kind::Blocks, n, {}}; }
inline CheckValue SectorCount(std::uint64_t n) { return {CheckValue::Kind::Sectors, n, {}}; }

// "3-7, 9, 12-40, ..." for sorted block numbers (the first twelve ranges).
std::string RangesText(const std::vector<std::uint32_t>& blocks);

// A finding of the medium checks.
CheckFinding Finding(Severity severity, CheckForm form, std::vector<CheckValue> values, std::string place,
                     bool placeIsPath = false);

}  // namespace block_medium

}  // namespace ondrel

// What the floppy and microdrive readers share: files kept as numbered
// blocks of one size (the data is bytes 64 ... L-1 of the blocks joined in
// the order of their numbers), directories of 64-byte slots read through
// those blocks, errors in both languages, and the check's small helpers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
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

namespace block_medium {

// The check of the medium `open` makes over source (not taken over): the
// check's report, or, for a medium that does not open, the one finding
// that says why.
CheckReport CheckOpened(ByteSource& source, std::unique_ptr<Medium> (*open)(std::unique_ptr<ByteSource>),
                        const CheckCallbacks& callbacks);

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

// What the checks of the block media share: the report, each file's blocks
// as the map gives them, and the findings about a file's blocks.
class BlockChecker {
protected:
    // File number -> (block within the file, medium block or sector).
    using FileBlocks = std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>>;

    void add(Severity s, CheckForm form, std::vector<CheckValue> values, std::string place, bool isPath = false) {
        report_.findings.push_back(Finding(s, form, std::move(values), std::move(place), isPath));
    }
    // After the blocks of a file of this length were gone through: the
    // first block of 0 ... n-1 that is not present, and the blocks past n.
    void missingAndExtra(const std::set<std::uint32_t>& present, std::uint64_t extra, std::uint64_t length,
                         std::uint64_t n, const std::string& place, bool isPath) {
        for (std::uint64_t j = 0; j < n; ++j) {
            if (present.count(static_cast<std::uint32_t>(j)) == 0) {
                add(Severity::Error, CheckForm::BlockMissing, {Number(length), BlockCount(n), Number(j)}, place,
                    isPath);
                break;
            }
        }
        if (extra > 0) {
            add(Severity::Warning, CheckForm::ExtraBlocks, {BlockCount(extra), BlockCount(n), Number(length)}, place,
                isPath);
        }
    }
    // The blocks of file numbers that no entry owns, as one finding.
    template <typename Owners>
    void checkLost(const Owners& owners, const std::string& place) {
        std::vector<std::uint32_t> lost;
        for (const auto& [file, blocks] : byFile_) {
            if (owners.count(file) != 0) continue;
            for (const auto& pair : blocks) lost.push_back(pair.second);
        }
        std::sort(lost.begin(), lost.end());
        report_.lostClusters = static_cast<std::uint32_t>(lost.size());
        if (!lost.empty()) {
            add(Severity::Warning, CheckForm::LostBlocks, {BlockCount(lost.size()), Text(RangesText(lost))}, place);
        }
    }

    CheckReport report_;
    FileBlocks byFile_;
};

}  // namespace block_medium

}  // namespace ondrel

// A memory source that notes every read as (offset, length), for tests of
// what the reader asks of the container file.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "container/source.h"

namespace ondrel::test {

class RecordingSource : public ByteSource {
public:
    explicit RecordingSource(std::vector<std::uint8_t> bytes) : inner_(std::move(bytes)) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override {
        ++reads_;
        log.emplace_back(offset, n);
        return inner_.readAt(offset, dst, n);
    }
    // A scattered read is one read of its total length.
    std::size_t readScatter(std::uint64_t offset, std::span<const ReadPiece> pieces) override {
        ++reads_;
        std::size_t n = 0;
        for (const ReadPiece& piece : pieces) n += piece.size;
        log.emplace_back(offset, n);
        return inner_.readScatter(offset, pieces);
    }
    std::uint64_t size() const override { return inner_.size(); }
    // The reads from entry `from` of the log on that lie at or after the
    // map clusters (container offset `dataStart`).
    std::vector<std::pair<std::uint64_t, std::size_t>> dataReadsSince(std::size_t from, std::uint64_t dataStart) const {
        std::vector<std::pair<std::uint64_t, std::size_t>> out;
        for (std::size_t i = from; i < log.size(); ++i)
            if (log[i].first >= dataStart) out.push_back(log[i]);
        return out;
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> log;

private:
    MemorySource inner_;
};

}  // namespace ondrel::test

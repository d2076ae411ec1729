// ByteSource's scattered read: the same bytes in the same places from a
// file, from memory and through the default over readAt, one read counted
// per call, and the pieces filled in order up to the end of the data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <string>

#include "container/source.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// A source that gives only readAt, so that readScatter is the default.
class PlainSource : public ByteSource {
public:
    explicit PlainSource(Bytes bytes) : inner_(std::move(bytes)) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override {
        ++reads_;
        return inner_.readAt(offset, dst, n);
    }
    std::uint64_t size() const override { return inner_.size(); }

private:
    MemorySource inner_;
};

class ScratchFile {
public:
    explicit ScratchFile(const Bytes& bytes)
        : path_(std::filesystem::temp_directory_path() / ("ondrel-source-" + std::to_string(::getpid()) + ".bin")) {
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    ~ScratchFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace

TEST(ByteSource, ScatteredReadsFillThePiecesInOrder) {
    const Bytes data = patternData(100000, 3);
    const ScratchFile file(data);
    struct Case {
        const char* what;
        std::uint64_t offset;
        std::vector<std::size_t> sizes;  // of the pieces, in order
    };
    const std::vector<std::size_t> many(3000, 7);  // more pieces than one preadv takes
    const Case cases[] = {
        {"one piece", 10, {500}},
        {"pieces of all sizes, empty ones among them", 99, {1, 0, 4096, 3, 0, 60000}},
        {"3,000 pieces", 5, many},
        {"the data end inside the third piece", 100000 - 250, {100, 100, 100, 100}},
        {"the data end at a piece's end", 100000 - 200, {100, 100, 100}},
        {"from the end of the data on", 100000, {10, 10}},
        {"past the end", 200000, {10}},
        {"no pieces", 0, {}},
    };
    const std::function<std::unique_ptr<ByteSource>()> sources[] = {
        [&] { return std::unique_ptr<ByteSource>(FileSource::open(file.path())); },
        [&] { return std::make_unique<MemorySource>(data); },
        [&] { return std::make_unique<PlainSource>(data); },
    };
    const char* names[] = {"file", "memory", "default"};
    for (std::size_t s = 0; s < std::size(sources); ++s) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << names[s] << ": " << k.what);
            const std::unique_ptr<ByteSource> source = sources[s]();
            ASSERT_TRUE(source);
            const std::size_t total = std::accumulate(k.sizes.begin(), k.sizes.end(), std::size_t{0});
            // The pieces lie backwards in one buffer, with a gap after each.
            Bytes out(total + 2 * k.sizes.size(), 0xEE);
            std::vector<ReadPiece> pieces;
            std::size_t end = out.size();
            for (const std::size_t n : k.sizes) {
                end -= n + 2;
                pieces.push_back({out.data() + end, n});
            }
            const std::uint64_t have = k.offset < data.size() ? data.size() - k.offset : 0;
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(total, have));

            EXPECT_EQ(source->readScatter(k.offset, pieces), want);
            EXPECT_EQ(source->readCount(), 1u);
            Bytes expected(out.size(), 0xEE);
            std::size_t at = 0;
            for (const ReadPiece& piece : pieces) {
                if (at == want) break;
                const std::size_t n = std::min(piece.size, want - at);
                std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(k.offset + at), n,
                            expected.begin() + (piece.dst - out.data()));
                at += n;
            }
            EXPECT_TRUE(out == expected);
        }
    }
}

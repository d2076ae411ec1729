// EntryData: a file's data streamed in bounded pieces or read by range,
// with the errors ReadAll raises, and nothing read for a file without data.
#include <gtest/gtest.h>

#include <algorithm>

#include "container/container.h"
#include "container/entry_data.h"
#include "container/error.h"
#include "container/qxl_medium.h"
#include "tests/support/image_builder.h"
#include "tests/support/recording_source.h"
#include "tests/support/thrown_text.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// The result of one Stream call: the bytes joined together, the size of each piece as it was
// delivered, and the error text, which is empty on success.
struct Streamed {
    Bytes bytes;
    std::vector<std::size_t> pieces;
    std::string error;
};

// The error is caught around the whole call while the callback fills s piece by piece, so whatever
// arrived before a failure is kept and can be compared.
Streamed streamAll(EntryData& data) {
    Streamed s;
    s.error = thrownText([&] {
        data.Stream([&](const std::uint8_t* p, std::size_t n) {
            s.pieces.push_back(n);
            s.bytes.insert(s.bytes.end(), p, p + n);
        });
    });
    return s;
}

// Opens the entry anew through OpenEntry, giving a reference error that does not depend on the
// EntryData object under test.
std::string readAllError(TQlwaMap& map, const QdosHeader& entry) {
    return thrownText([&] { OpenEntry(map, entry)->ReadAll(); });
}

}  // namespace

TEST(EntryData, StreamReadAndReadAllAgreeAcrossClusterBoundaries) {
    for (const std::uint16_t sectors : {1, 2, 4}) {
        const std::size_t S = 512u * sectors;
        // The header copy leaves S - 64 data bytes in the first cluster, so the sizes fall one
        // byte short of its end, exactly on it and one past it. With S = 512 these are 447, 448
        // and 449; 960 fills two clusters, and 1553 reaches into a fourth.
        for (const std::size_t n : {std::size_t{1}, S - 65, S - 64, S - 63, 2 * S - 64, 3 * S + 17}) {
            SCOPED_TRACE(testing::Message() << "S=" << S << " data=" << n);
            Geometry g;
            g.sectorsPerCluster = sectors;
            g.scatter = true;
            ImageBuilder b(g);
            const Bytes expected = patternData(n);
            b.addFile(b.root(), FileSpec{.name = "f", .data = expected});
            QxlMedium c(std::make_unique<MemorySource>(b.build()));
            EntryData data(std::make_unique<QxlEntryReader>(c.map(), c.root().Entry(0)));
            ASSERT_EQ(data.Size(), n);

            const Streamed s = streamAll(data);
            EXPECT_EQ(s.error, "");
            EXPECT_EQ(s.bytes, expected);
            Bytes all = data.ReadAll();
            // ReadAll adds a zero byte after the data, which Size() and Stream do not count. It is
            // checked and then dropped before the comparison.
            ASSERT_EQ(all.size(), n + 1);
            EXPECT_EQ(all.back(), 0);
            all.pop_back();
            EXPECT_EQ(all, expected);

            // Ranges starting at the data's start, the last byte of the
            // first cluster, the first byte of the second, and the end.
            for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{S - 65}, std::uint64_t{S - 64},
                                           std::uint64_t{n - 1}, std::uint64_t{n}}) {
                // Skips positions past a short file's end, such as 447 when n is 1. A position
                // equal to n is kept, since reading there must return 0 and not fail.
                if (at > n) continue;
                // Ten bytes longer than a cluster, so a read in a long enough file crosses a
                // boundary. The filler 0xEE shows whether a short read writes past the bytes it
                // reports.
                Bytes out(S + 10, 0xEE);
                const std::size_t got = data.Read(at, out.data(), out.size());
                // A read that reaches the end of the data is cut short there: with n = 449 and at
                // = 448, one byte is wanted whatever the buffer's size.
                const std::size_t want = std::min<std::size_t>(out.size(), n - at);
                ASSERT_EQ(got, want) << "at " << at;
                EXPECT_TRUE(std::equal(out.begin(), out.begin() + got, expected.begin() + at)) << "at " << at;
                if (got < out.size()) {
                    EXPECT_EQ(out[got], 0xEE) << "at " << at;
                }
            }
        }
    }
}

TEST(EntryData, ReadsEachRunOfConsecutiveClustersOnce) {
    // Chain 10 11 12 | 20 21 | 5: three runs.
    Geometry g;
    // Leaves room for cluster 21, the highest number placed below.
    g.clusterCount = 40;
    ImageBuilder b(g);
    // With the header copy this fills six clusters exactly, one for each number in the chain.
    const Bytes expected = patternData(6 * 512 - 64);
    const auto f = b.addFile(b.root(), FileSpec{.name = "f", .data = expected});
    b.place(f, {10, 11, 12, 20, 21, 5});
    auto source = std::make_unique<RecordingSource>(b.build());
    // The reference is taken before the source is handed over. Moving the unique_ptr does not move
    // the object, so the log can still be read while c holds the source.
    RecordingSource& log = *source;
    QxlMedium c(std::move(source));
    const QdosHeader entry = c.root().Entry(0);
    // The data clusters begin behind the map, so reads below this offset are map reads and are
    // left out of the comparison.
    const std::uint64_t dataStart = std::uint64_t{b.mapClusters()} * 512;

    EntryData data(std::make_unique<QxlEntryReader>(c.map(), entry));
    // Marks the log's present end, so that the reads for opening the container and listing the
    // root are not counted.
    std::size_t from = log.log.size();
    const Streamed s = streamAll(data);
    EXPECT_EQ(s.bytes, expected);
    EXPECT_EQ(s.pieces.size(), 1u);  // the three runs share the buffer
    using Read = std::pair<std::uint64_t, std::size_t>;
    // The first read starts at 10 * 512 + 64, behind the header copy, and takes 1472 bytes. With
    // the 1024 and 512 bytes of the other runs, that makes the file's 3008.
    EXPECT_EQ(log.dataReadsSince(from, dataStart),
              (std::vector<Read>{{10 * 512 + 64, 3 * 512 - 64}, {20 * 512, 2 * 512}, {5 * 512, 512}}));

    // A range over the end of cluster 12 and the start of cluster 20: the
    // bytes of those two clusters only.
    from = log.log.size();
    Bytes out(300);
    // Data offset 1372 is chain offset 1436 once the header copy is added. That is byte 412 of the
    // third cluster, number 12, where 100 bytes are left; the other 200 come from the start of
    // cluster 20.
    ASSERT_EQ(data.Read(3 * 512 - 64 - 100, out.data(), out.size()), 300u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin() + 3 * 512 - 64 - 100));
    EXPECT_EQ(log.dataReadsSince(from, dataStart), (std::vector<Read>{{12 * 512 + 412, 100}, {20 * 512, 200}}));
}

TEST(EntryData, LongRunsComeInBoundedPieces) {
    Geometry g;
    g.sectorsPerCluster = 64;  // 32 KB clusters
    ImageBuilder b(g);
    // Three full pieces and a rest of 1000 bytes, so both the limit and the shorter last piece are
    // seen.
    const Bytes expected = patternData(3 * kStreamChunk + 1000);
    b.addFile(b.root(), FileSpec{.name = "big", .data = expected});
    auto source = std::make_unique<RecordingSource>(b.build());
    RecordingSource& log = *source;
    QxlMedium c(std::move(source));
    EntryData data(std::make_unique<QxlEntryReader>(c.map(), c.root().Entry(0)));
    const std::size_t from = log.log.size();
    const Streamed s = streamAll(data);
    EXPECT_EQ(s.bytes, expected);
    // Pieces are cut by data length and not at cluster ends: the first one is full although the
    // header copy takes 64 bytes of the first cluster.
    EXPECT_EQ(s.pieces, (std::vector<std::size_t>{kStreamChunk, kStreamChunk, kStreamChunk, 1000}));
    // The reads are bounded as well as the pieces, so a long run may not be fetched whole and then
    // handed out in parts.
    for (const auto& [offset, n] : log.dataReadsSince(from, std::uint64_t{b.mapClusters()} * b.clusterSize()))
        EXPECT_LE(n, kStreamChunk);
}

TEST(EntryData, DamagedChainsFailWhereReadAllFails) {
    struct Case {
        const char* what;
        // Runs on the built image. The builder is passed along to supply the chain and the
        // position of the file's entry.
        std::function<void(Bytes&, const ImageBuilder&, ImageBuilder::Node)> damage;
        std::string error;
        // With the link of the 35th cluster damaged, the 35 clusters up to it are still readable:
        // 35 * 32768 - 64 = 1,146,816 bytes.
        std::size_t delivered;  // data bytes before the failing position
    };
    constexpr std::size_t S = 32768;
    const Case cases[] = {
        {"chain ends after 35 clusters",
         [](Bytes& image, const ImageBuilder& b, ImageBuilder::Node f) { setMapEntry(image, b.chain(f)[34], 0); },
         errors::kUnexpectedEnd, 35 * S - 64},
        {"link 35 points outside the container",
         [](Bytes& image, const ImageBuilder& b, ImageBuilder::Node f) { setMapEntry(image, b.chain(f)[34], 0xFFF0); },
         errors::kClusterIndexTooBig, 35 * S - 64},
        {"first cluster 0",
         [](Bytes& image, const ImageBuilder& b, ImageBuilder::Node f) { setWord(image, b.entryOffset(f) + 58, 0); },
         errors::kUnexpectedEnd, 0},
        {"a length the container cannot hold",
         [](Bytes& image, const ImageBuilder& b, ImageBuilder::Node f) {
             // Close to 4 GB, so the length is refused before a single byte is delivered, although
             // the chain itself is intact.
             setLong(image, b.entryOffset(f), 0xFFFFFFC0);
         },
         errors::kUnexpectedEnd, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Geometry g;
        g.sectorsPerCluster = 64;
        ImageBuilder b(g);
        const Bytes expected = patternData(40 * S - 64);
        const auto f = b.addFile(b.root(), FileSpec{.name = "f", .data = expected});
        Bytes image = b.build();
        k.damage(image, b, f);
        QxlMedium c(std::make_unique<MemorySource>(std::move(image)));
        const QdosHeader entry = c.root().Entry(0);
        EXPECT_EQ(readAllError(c.map(), entry), k.error);

        EntryData data(std::make_unique<QxlEntryReader>(c.map(), entry));
        const Streamed s = streamAll(data);
        EXPECT_EQ(s.error, k.error);
        // An ASSERT, because the comparison below runs over the length of s.bytes and would read
        // past the end of expected if too much had been delivered.
        ASSERT_EQ(s.bytes.size(), k.delivered);
        EXPECT_TRUE(std::equal(s.bytes.begin(), s.bytes.end(), expected.begin()));
        for (const std::size_t piece : s.pieces) EXPECT_LE(piece, kStreamChunk);
        // Uses the same object whose Stream has just failed: the earlier failure must not change
        // the error a later call gives.
        try {
            data.ReadAll();
            ADD_FAILURE() << "ReadAll read a damaged chain";
        } catch (const QlwaError& e) {
            EXPECT_EQ(std::string(e.what()), k.error);
        }
    }
}

TEST(EntryData, AFileOfLength64IsEmptyWithoutTouchingItsChain) {
    // Both ways an empty file can be stored: with a cluster of its own, or with no chain at all,
    // where following cluster 0 would raise an error.
    for (const bool allocate : {false, true}) {
        SCOPED_TRACE(allocate ? "with a cluster" : "first cluster 0");
        ImageBuilder b;
        b.addFile(b.root(), FileSpec{.name = "empty", .data = {}, .allocate = allocate});
        auto source = std::make_unique<RecordingSource>(b.build());
        RecordingSource& log = *source;
        QxlMedium c(std::move(source));
        const QdosHeader entry = c.root().Entry(0);
        // The stored length includes the 64-byte header, so 64 means no data.
        ASSERT_EQ(entry.length(), 64u);
        EXPECT_EQ(entry.firstCluster() != 0, allocate);
        // Taken after the entry was read. The check at the end compares the whole log, map reads
        // included, so even looking up the chain would be noticed.
        const std::size_t reads = log.log.size();

        EntryData data(std::make_unique<QxlEntryReader>(c.map(), entry));
        EXPECT_EQ(data.Size(), 0u);
        const Streamed s = streamAll(data);
        EXPECT_EQ(s.error, "");
        EXPECT_TRUE(s.pieces.empty());
        std::uint8_t byte = 0;
        EXPECT_EQ(data.Read(0, &byte, 1), 0u);
        // One element of value 0, not an empty buffer: the zero byte after the data is there for
        // an empty file too.
        EXPECT_EQ(data.ReadAll(), Bytes{0});
        EXPECT_EQ(log.log.size(), reads);
    }
}

TEST(EntryData, ScatteredChainsAreReadInMergedRuns) {
    // 5,000 clusters of 512 bytes (2.4 MB of data, three merge windows)
    // from cluster 100 on, in a chain that runs backwards or swaps each
    // pair of neighbours: one read per cluster in chain order, a few reads
    // in container order.
    constexpr std::uint16_t kBase = 100;
    // An even number, so that p ^ 1 stays within the chain: the last pair is 4998 and 4999. Both
    // cases thus use each cluster from 100 to 5099 exactly once.
    constexpr std::size_t kClusters = 5000;
    struct Case {
        const char* what;
        std::function<std::uint16_t(std::size_t)> cluster;  // of chain position p
    };
    const Case cases[] = {
        {"backwards", [](std::size_t p) { return static_cast<std::uint16_t>(kBase + kClusters - 1 - p); }},
        {"pairs swapped", [](std::size_t p) { return static_cast<std::uint16_t>(kBase + (p ^ 1)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Geometry g;
        g.clusterCount = kBase + kClusters + 10;
        ImageBuilder b(g);
        const Bytes expected = patternData(kClusters * 512 - 64);
        const auto f = b.addFile(b.root(), FileSpec{.name = "f", .data = expected});
        std::vector<std::uint16_t> chain(kClusters);
        for (std::size_t p = 0; p < kClusters; ++p) chain[p] = k.cluster(p);
        b.place(f, chain);
        auto source = std::make_unique<RecordingSource>(b.build());
        RecordingSource& log = *source;
        QxlMedium c(std::move(source));
        const QdosHeader entry = c.root().Entry(0);
        const std::uint64_t dataStart = std::uint64_t{b.mapClusters()} * 512;
        // Each window's bytes come in at most two runs of neighbours (a
        // window may hold the file's first cluster, read apart from the
        // header copy before it), each read at most a window long.
        const std::size_t most = 2 * (expected.size() / kMergedReadWindow + 1);
        // Checks the reads logged since the given mark. Three windows allow six reads in all,
        // where reading cluster by cluster would take about 5,000; the length limit keeps the low
        // count from being reached with one huge read.
        auto expectFewReads = [&](std::size_t from, const char* how) {
            const auto reads = log.dataReadsSince(from, dataStart);
            EXPECT_LE(reads.size(), most) << how;
            for (const auto& [offset, n] : reads) EXPECT_LE(n, kMergedReadWindow) << how;
        };

        EntryData data(std::make_unique<QxlEntryReader>(c.map(), entry));
        std::size_t from = log.log.size();
        const Streamed s = streamAll(data);
        EXPECT_EQ(s.error, "");
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of bytes.
        EXPECT_TRUE(s.bytes == expected);
        // A merged window may be read in one go, but what is handed to the callback still has to
        // respect the piece limit.
        for (const std::size_t piece : s.pieces) EXPECT_LE(piece, kStreamChunk);
        expectFewReads(from, "Stream");

        from = log.log.size();
        Bytes all = data.ReadAll();
        all.pop_back();
        EXPECT_TRUE(all == expected);
        expectFewReads(from, "ReadAll");

        // A range across a window's end, starting inside a cluster.
        from = log.log.size();
        // Longer than a window, so the range must cross a window's end. Its start at 777 is chain
        // offset 841, byte 329 of the second cluster.
        Bytes range(kMergedReadWindow + 3000);
        ASSERT_EQ(data.Read(777, range.data(), range.size()), range.size());
        EXPECT_TRUE(std::equal(range.begin(), range.end(), expected.begin() + 777));
        expectFewReads(from, "Read");
    }
}

TEST(EntryData, AMergedReadThatFailsPassesOnWhatComesBeforeTheFailure) {
    // Pairs of neighbours swapped, and the container file cut 3,000
    // clusters into the chain (the file placed high enough for the file to
    // hold its length): the merged read of that window fails, and the
    // bytes of the 3,000 positions before it still come first.
    constexpr std::uint16_t kBase = 3000;
    constexpr std::size_t kClusters = 5000;
    // Both the base and the cut are even, so no swapped pair is split: positions 0 to 2999 use
    // clusters 3000 to 5999, which survive, and position 3000 is the first to need a missing one,
    // 6001.
    constexpr std::size_t kCut = 3000;
    Geometry g;
    g.clusterCount = kBase + kClusters + 10;
    ImageBuilder b(g);
    const Bytes expected = patternData(kClusters * 512 - 64);
    const auto f = b.addFile(b.root(), FileSpec{.name = "f", .data = expected});
    std::vector<std::uint16_t> chain(kClusters);
    for (std::size_t p = 0; p < kClusters; ++p) chain[p] = static_cast<std::uint16_t>(kBase + (p ^ 1));
    b.place(f, chain);
    Bytes image = b.build();
    // Leaves 6000 * 512 = 3,072,000 bytes, more than the file's length of 2,560,000. The length is
    // therefore accepted, and the error comes from reading the clusters.
    image.resize((kBase + kCut) * 512);
    QxlMedium c(std::make_unique<MemorySource>(std::move(image)));
    const QdosHeader entry = c.root().Entry(0);
    EXPECT_EQ(readAllError(c.map(), entry), errors::kUnexpectedEnd);
    EntryData data(std::make_unique<QxlEntryReader>(c.map(), entry));
    const Streamed s = streamAll(data);
    EXPECT_EQ(s.error, errors::kUnexpectedEnd);
    // The exact count matters: 3000 * 512 - 64 = 1,535,936 bytes, everything up to the first
    // missing cluster. Dropping the whole failed window would give fewer.
    ASSERT_EQ(s.bytes.size(), kCut * 512 - 64);
    EXPECT_TRUE(std::equal(s.bytes.begin(), s.bytes.end(), expected.begin()));
}

// What the reader asks of the container file: opening reads the 64-byte
// header and nothing else, reading a file reads its own data bytes once
// each (and map clusters not loaded before), and listed directories and
// loaded map clusters are never read again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "container/container.h"
#include "container/entry_data.h"
#include "container/path_text.h"
#include "container/qxl_medium.h"
#include "tests/support/image_builder.h"
#include "tests/support/recording_source.h"
#include "viewer/view_data.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// One stretch of the source's log, sorted into two kinds of read. The map clusters are kept by
// index in a multiset, so a cluster loaded twice shows as a count of 2 instead of vanishing into a
// set.
struct Reads {
    std::multiset<std::uint64_t> mapClusters;                    // map clusters read, whole
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;  // other reads: [from, to), sorted
    std::size_t calls = 0;

    // Adds up the lengths without merging overlaps: a byte read twice counts twice, so comparing
    // the sum with a file's size catches repeated reads as well as missing ones.
    std::uint64_t spanBytes() const {
        std::uint64_t n = 0;
        for (const auto& [from, to] : spans) n += to - from;
        return n;
    }
};

// The reads logged from entry `from` on.
Reads readsSince(const RecordingSource& s, std::size_t from, std::uint32_t S, std::uint32_t mapClusters) {
    Reads r;
    for (std::size_t i = from; i < s.log.size(); ++i) {
        const auto [offset, n] = s.log[i];
        // Offsets below the end of the map are map reads. With 2 map clusters of 512 bytes, offset
        // 512 is map cluster 1 and offset 1024 starts a span. The product is taken in 64 bits
        // because both factors are 32-bit values.
        if (offset < std::uint64_t{mapClusters} * S) {
            // A map read has to be one whole, aligned cluster. Otherwise the division below would
            // round a partial or longer read to a plausible index.
            EXPECT_EQ(offset % S, 0u);
            EXPECT_EQ(n, S);
            r.mapClusters.insert(offset / S);
        } else {
            r.spans.emplace_back(offset, offset + n);
        }
        ++r.calls;
    }
    // expectInsideOnce compares each span with its predecessor alone, which finds overlaps only
    // when the spans are in order of their start.
    std::sort(r.spans.begin(), r.spans.end());
    return r;
}

// Every byte of the spans lies in one of the clusters, and no byte is read twice.
void expectInsideOnce(const Reads& r, const std::vector<std::uint16_t>& clusters, std::uint32_t S) {
    const std::set<std::uint64_t> own(clusters.begin(), clusters.end());
    std::uint64_t last = 0;
    for (const auto& [from, to] : r.spans) {
        // Spans may touch but not overlap: [0, 512) followed by [512, 1024) passes, while [0, 512)
        // followed by [511, 1024) fails.
        EXPECT_GE(from, last) << "read twice";
        last = to;
        // The end is exclusive, so the last byte is to - 1. With S = 512 the span [1024, 1536)
        // touches cluster 2 and not cluster 3; a longer span has each cluster it crosses looked
        // up.
        for (std::uint64_t c = from / S; c <= (to - 1) / S; ++c) EXPECT_TRUE(own.count(c)) << "cluster " << c;
    }
}

}  // namespace

TEST(ReadCounts, OpeningReadsTheHeaderOnly) {
    ImageBuilder b;
    b.addFile(b.root(), "a", "text");
    auto source = std::make_unique<RecordingSource>(b.build());
    // Taken before the move, because the pointer is empty afterwards. The object itself does not
    // move, so the log can still be read through this reference while the container holds the
    // source.
    RecordingSource& s = *source;
    QxlMedium c(std::move(source));
    EXPECT_EQ(s.readCount(), 1u);
    ASSERT_EQ(s.log.size(), 1u);
    EXPECT_EQ(s.log[0], (std::pair<std::uint64_t, std::size_t>{0, 64}));
}

TEST(ReadCounts, ReadingAFileReadsOnlyItsOwnClusters) {
    struct Case {
        const char* what;
        std::uint16_t sectorsPerCluster;
        bool scatter;
        std::size_t dataBytes;
    };
    // Both cluster sizes are tried with sizes that are multiples of the cluster and with sizes
    // that are not (17 bytes over, 100 bytes short), where a reader working in whole clusters
    // would fetch too much. The last case fits into a single 2048-byte cluster.
    const Case cases[] = {
        {"1 sector, contiguous", 1, false, 300 * 512},
        {"1 sector, scattered", 1, true, 300 * 512 + 17},
        {"64 sectors, contiguous", 64, false, 9 * 32768},
        {"64 sectors, scattered", 64, true, 9 * 32768 - 100},
        {"one cluster", 4, true, 100},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Geometry g;
        g.sectorsPerCluster = k.sectorsPerCluster;
        g.scatter = k.scatter;
        g.spareClusters = 200;
        ImageBuilder b(g);
        // The files on either side of the target give a stray read something to hit: their
        // clusters are not in the target's chain, so expectInsideOnce reports it.
        b.addFile(b.root(), "before", std::string(5000, 'b'));
        FileSpec fileSpec{.name = "target", .data = patternData(k.dataBytes)};
        const auto target = b.addFile(b.root(), fileSpec);
        b.addFile(b.root(), "after", std::string(5000, 'a'));
        auto source = std::make_unique<RecordingSource>(b.build());
        RecordingSource& s = *source;
        QxlMedium c(std::move(source));
        const auto found = FindTypedPath(c, "target", Charset::Windows1252);
        ASSERT_TRUE(found);
        const TreeEntry* entry = &found->entry;
        const std::uint32_t S = b.clusterSize();

        // Marks the log after the path lookup, so what the lookup read of the directory is not
        // charged to the file.
        const std::size_t before = s.log.size();
        auto file = OpenEntry(c.map(), entry->header);
        const Bytes data = file->ReadAll();
        EXPECT_TRUE(std::equal(fileSpec.data.begin(), fileSpec.data.end(), data.begin()));
        const Reads reads = readsSince(s, before, S, b.mapClusters());
        expectInsideOnce(reads, b.chain(target), S);
        // Together with expectInsideOnce this pins the reads down: no overlap, nothing outside the
        // chain, and a total equal to the data, so unused bytes at the end of the last cluster are
        // not read either.
        EXPECT_EQ(reads.spanBytes(), k.dataBytes);
        for (const std::uint64_t cl : reads.mapClusters) EXPECT_EQ(reads.mapClusters.count(cl), 1u) << cl;
        if (!k.scatter) {
            // For example, if two map clusters had to be loaded, three calls are allowed in all.
            // Scattered files are exempt, since their pieces cannot be fetched in one go.
            EXPECT_EQ(reads.calls, 1u + reads.mapClusters.size());  // the data with one read
        }

        // The same file again: its data once more, and no map cluster.
        const std::size_t again = s.log.size();
        // The returned bytes are dropped; this call matters for what it adds to the log.
        file->ReadAll();
        const Reads second = readsSince(s, again, S, b.mapClusters());
        expectInsideOnce(second, b.chain(target), S);
        EXPECT_EQ(second.spanBytes(), k.dataBytes);
        EXPECT_TRUE(second.mapClusters.empty());
    }
}

TEST(ReadCounts, ListedDirectoriesAreNotReadAgain) {
    ImageBuilder b;
    const auto docs = b.addDir(b.root(), "docs");
    for (int i = 0; i < 20; ++i) b.addFile(docs, "f" + std::to_string(i), "x");
    b.addFile(b.root(), "top", "y");
    auto source = std::make_unique<RecordingSource>(b.build());
    RecordingSource& s = *source;
    QxlMedium c(std::move(source));
    // Slot 0 is "docs" because it was added to the root first. The cast on the next line depends
    // on that order: the entry opened here must be a directory.
    auto sub = OpenEntry(c.map(), c.root().Entry(0));
    auto& dir = static_cast<TQlwaDirectory&>(*sub);
    int listed = 0;
    ListDirectory(c.root(), [&](std::int32_t, const QdosHeader&) { ++listed; });
    ListDirectory(dir, [&](std::int32_t, const QdosHeader&) { ++listed; });
    // Taken once both directories have been listed, so the second round below must leave the count
    // unchanged.
    const auto reads = s.readCount();
    ListDirectory(c.root(), [&](std::int32_t, const QdosHeader&) { ++listed; });
    ListDirectory(dir, [&](std::int32_t, const QdosHeader&) { ++listed; });
    // The root shows 2 entries and docs 20, each listed twice: 44 calls. This proves that the
    // second round delivered every entry, not that it merely read nothing.
    EXPECT_EQ(listed, 2 * (2 + 20));
    EXPECT_EQ(s.readCount(), reads);
    // Three directory clusters (20 slots need three) and one of the root.
    EXPECT_EQ(dir.CachedClusters(), 3);
    EXPECT_EQ(c.root().CachedClusters(), 1);
}

TEST(ReadCounts, ViewsReadWhatTheyShow) {
    // A 1 MB file of 32 KB clusters, with its first zero byte at 20000.
    Geometry g;
    g.sectorsPerCluster = 64;
    ImageBuilder b(g);
    Bytes data(1 << 20, 'x');
    data[20000] = 0;
    b.addFile(b.root(), FileSpec{.name = "big", .data = data});
    const Bytes image = b.build();
    // The map comes first in the image, so the first byte after its clusters is where data reads
    // begin.
    const std::uint64_t dataStart = std::uint64_t{b.mapClusters()} * b.clusterSize();
    auto dataBytes = [&](const RecordingSource& s, std::size_t from) {
        std::uint64_t n = 0;
        for (const auto& [offset, size] : s.dataReadsSince(from, dataStart)) n += size;
        return n;
    };
    struct Case {
        const char* what;
        std::function<void(ViewData&)> use;
        std::uint64_t most;  // data bytes it may read
    };
    // The limits follow from the zero at 20000. It lies in the file's first 32 KB cluster, so
    // finding the end of the text may cost one cluster's worth of bytes and not the whole
    // megabyte. The case that calls All() has to read everything, hence 1 << 20.
    const Case cases[] = {
        {"hex view", [](ViewData& v) { EXPECT_EQ(HexView(v, 1).lines.size(), 512u); }, kHexViewLimit + 1},
        {"Quill test", [](ViewData& v) { EXPECT_FALSE(v.IsQuill()); }, kHexViewLimit + 1},
        {"first view, then hex",
         [](ViewData& v) {
             EXPECT_EQ(v.FirstView(), ViewKind::Hex);
             HexView(v, 1);
         },
         32768},
        {"text view", [](ViewData& v) { EXPECT_EQ(v.Text().text.size(), 20000u); }, 32768},
        {"Quill view", [](ViewData& v) { EXPECT_EQ(v.All().size(), 1u << 20); }, 1u << 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto source = std::make_unique<RecordingSource>(image);
        RecordingSource& s = *source;
        QxlMedium c(std::move(source));
        const QdosHeader entry = c.root().Entry(0);
        // Each case has its own source and container, so nothing loaded by an earlier case helps
        // it. The mark comes after the root entry was read, which leaves that read out of the sum.
        const std::size_t from = s.log.size();
        EntryData entryData(std::make_unique<QxlEntryReader>(c.map(), entry));
        ViewData view(entryData);
        k.use(view);
        EXPECT_LE(dataBytes(s, from), k.most);
        // Also limits the number of calls, so that many tiny reads cannot pass on their byte
        // total. With most = kHexViewLimit + 1 the division gives 1, which allows two reads
        // besides one load of each map cluster.
        EXPECT_LE(s.log.size() - from, 1 + b.mapClusters() + k.most / kHexViewLimit) << "reads";
    }
}

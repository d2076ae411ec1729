// Container access: the header rules, the cluster map, cached files and
// directories, on containers written by the image builder.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "container/bytes.h"
#include "container/container.h"
#include "container/error.h"
#include "container/qxl_medium.h"
#include "tests/support/image_builder.h"
#include "tests/support/thrown_text.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// The image is taken by value and moved into the source, so a caller can go on changing its own
// copy, as several tests do. The header is checked while the map is built, so a bad image throws
// from here.
std::unique_ptr<TQlwaMap> mapOf(Bytes image) {
    return std::make_unique<TQlwaMap>(std::make_unique<MemorySource>(std::move(image)));
}

}  // namespace

TEST(QlwaHeader, RuleTable) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        bool valid;
    };
    // The numbers are byte offsets into the header. The limits that name the count come from the 8
    // clusters of the base header: 7 is the last valid index, so the values at 50 and 52 may be 7
    // but not 8, and the free count at 44 must stay below 8. The root length has a lower limit of
    // 64, while 2^31 passes here although the entry count of such a directory comes out negative.
    const Case cases[] = {
        {"as built", [](Bytes&) {}, true},
        {"magic case differs", [](Bytes& h) { h[3] = 'a'; }, false},
        {"magic first byte", [](Bytes& h) { h[0] = 'q'; }, false},
        {"name length 20", [](Bytes& h) { setWord(h, 4, 20); }, true},
        {"name length 21", [](Bytes& h) { setWord(h, 4, 21); }, false},
        {"name filler ignored",
         [](Bytes& h) {
             // These bytes lie outside the fields that are checked, so what they hold must not
             // make a container invalid.
             h[20] = 0xFF;
             h[26] = 0xFF;
             h[58] = 0xFF;
         },
         true},
        {"word 32 0x7FFF", [](Bytes& h) { setWord(h, 32, 0x7FFF); }, true},
        {"word 32 0x8000", [](Bytes& h) { setWord(h, 32, 0x8000); }, false},
        {"sectors per cluster 0", [](Bytes& h) { setWord(h, 34, 0); }, false},
        {"word 36 0x8000", [](Bytes& h) { setWord(h, 36, 0x8000); }, false},
        {"word 38 0x8000", [](Bytes& h) { setWord(h, 38, 0x8000); }, false},
        {"word 40 0x7FFF", [](Bytes& h) { setWord(h, 40, 0x7FFF); }, true},
        {"word 40 0x8000", [](Bytes& h) { setWord(h, 40, 0x8000); }, false},
        {"cluster count 0", [](Bytes& h) { setWord(h, 42, 0); }, false},
        {"free = count", [](Bytes& h) { setWord(h, 44, 8); }, false},
        {"free = count - 1", [](Bytes& h) { setWord(h, 44, 7); }, true},
        {"word 46 zero", [](Bytes& h) { setWord(h, 46, 0); }, false},
        {"word 48 zero", [](Bytes& h) { setWord(h, 48, 0); }, false},
        {"map count 256", [](Bytes& h) { setWord(h, 48, 256); }, true},
        {"word 50 = count - 1", [](Bytes& h) { setWord(h, 50, 7); }, true},
        {"word 50 = count", [](Bytes& h) { setWord(h, 50, 8); }, false},
        {"root = count - 1", [](Bytes& h) { setWord(h, 52, 7); }, true},
        {"root = count", [](Bytes& h) { setWord(h, 52, 8); }, false},
        {"root length 63", [](Bytes& h) { setLong(h, 54, 63); }, false},
        {"root length 64", [](Bytes& h) { setLong(h, 54, 64); }, true},
        {"root length 2^31", [](Bytes& h) { setLong(h, 54, 0x80000000u); }, true},
    };
    for (const Case& c : cases) {
        // Each case starts from a new valid header, so a single change decides the result and the
        // order of the cases does not matter.
        Bytes h = minimalHeader(1, 8);
        c.change(h);
        EXPECT_EQ(IsValidQlwaHeader(h.data()), c.valid) << c.what;
    }
    // One cluster forces the free head and the root to cluster 0.
    Bytes one = minimalHeader(1, 1);
    EXPECT_TRUE(IsValidQlwaHeader(one.data()));
    // With a count of 1, an index of 1 is already out of range. The header was valid just before,
    // so this one word is what turns it down.
    setWord(one, 52, 1);
    EXPECT_FALSE(IsValidQlwaHeader(one.data()));
}

TEST(QlwaHeader, FieldsAndDerivedValues) {
    Geometry g;
    g.sectorsPerCluster = 2;
    g.mediumName = "WIN1";
    // The value is split into two words: the high one is 0x0007, or 7, and the low one 0x0102, or
    // 258.
    g.updateCheck = 0x00070102;
    ImageBuilder b(g);
    b.addFile(b.root(), "a", "x");
    const auto map = mapOf(b.build());
    const TQlwaHeader& h = map->Header();
    EXPECT_EQ(h.mediumName(), "WIN1");
    // The full name is the stored field, padded with spaces to 20 characters; mediumName gives the
    // same text without the padding.
    EXPECT_EQ(h.fullName(), "WIN1                ");
    EXPECT_EQ(h.updateCheckHigh(), 7);
    EXPECT_EQ(h.updateCheckLow(), 258);
    EXPECT_EQ(h.clusterSize(), 1024u);
    EXPECT_EQ(map->ClusterSize(), 1024u);
    // The count is widened to 64 bits before it is multiplied. The byte total of a large container
    // does not fit in 32 bits, and a narrow product would wrap before being compared.
    EXPECT_EQ(h.totalBytes(), std::uint64_t{h.clusterCount()} * 1024);
    EXPECT_EQ(h.freeBytes(), std::uint64_t{h.freeClusterCount()} * 1024);
    EXPECT_TRUE(BytesEqual(h.data(), "QLWA", 4));
    // Comparing zero bytes is true by definition, whatever the two pointers lead to.
    EXPECT_TRUE(BytesEqual(h.data(), "", 0));
    EXPECT_FALSE(BytesEqual(h.data(), "QLWB", 4));
}

TEST(QlwaMap, RefusesWhatIsNotAContainer) {
    // Each size is below the 64 bytes of the header, down to an empty file. All of them give the
    // same message as a wrong magic, so the caller has a single case to handle.
    for (std::size_t size : {0, 10, 63}) {
        Bytes image = minimalHeader(1, 4);
        image.resize(size);
        EXPECT_EQ(thrownText([&] { mapOf(image); }), "Not a QXL.WIN-formatted file !") << size;
    }
    Bytes bad = minimalHeader(1, 4);
    bad[0] = 'X';
    EXPECT_EQ(thrownText([&] { mapOf(bad); }), "Not a QXL.WIN-formatted file !");
}

TEST(QlwaMap, OpeningReadsOnlyTheHeader) {
    auto source = std::make_unique<MemorySource>(minimalHeader(1, 4));
    // The reference is taken before the pointer is moved. Moving a unique_ptr leaves the object
    // where it is, so the reference stays valid as long as the map holds the source, and the test
    // can count reads through it.
    MemorySource& s = *source;
    TQlwaMap map(std::move(source));
    EXPECT_EQ(s.readCount(), 1u);
}

TEST(QlwaMap, MapWordsAcrossClusters) {
    // One sector per cluster: 256 words per cluster, the map starts at word 32,
    // so the entry of cluster 223 is the last word of cluster 0 and that of
    // cluster 224 the first word of cluster 1.
    Bytes image = minimalHeader(1, 600);
    setMapEntry(image, 223, 0x1234);
    setMapEntry(image, 224, 0x4321);
    setMapEntry(image, 599, 77);
    // This checks the helper's layout before the map is tested: 223 + 32 is word 255, at byte 510,
    // and 224 + 32 is word 256, at byte 512.
    EXPECT_EQ(be16(image.data() + 510), 0x1234);
    EXPECT_EQ(be16(image.data() + 512), 0x4321);
    auto source = std::make_unique<MemorySource>(image);
    MemorySource& s = *source;
    TQlwaMap map(std::move(source));
    EXPECT_EQ(map.NextCluster(223), 0x1234);
    EXPECT_EQ(s.readCount(), 2u);  // header, then map cluster 0
    EXPECT_EQ(map.NextCluster(224), 0x4321);
    EXPECT_EQ(s.readCount(), 3u);  // map cluster 1
    // Cluster 0 of the map is still held although cluster 1 was read in between, so going back
    // costs no read. The entry of cluster 599 is word 631, which lies in map cluster 2.
    EXPECT_EQ(map.NextCluster(223), 0x1234);
    EXPECT_EQ(map.NextCluster(599), 77);
    EXPECT_EQ(s.readCount(), 4u);        // map cluster 2, then nothing more
    EXPECT_EQ(map.NextCluster(600), 0);  // the cluster count: 0, nothing read
    EXPECT_EQ(map.NextCluster(65535), 0);
    EXPECT_EQ(s.readCount(), 4u);
}

TEST(QlwaMap, ReadCluster) {
    Bytes image = minimalHeader(2, 4);
    // Cluster 3 covers bytes 3072 to 4095. Marking its first and last byte shows that the read
    // starts at the right place and covers the full 1024 bytes.
    image[3 * 1024] = 0xAB;
    image[4 * 1024 - 1] = 0xCD;
    const auto map = mapOf(image);
    const ClusterBuffer c = map->ReadCluster(3);
    ASSERT_EQ(c.size(), 1024u);
    EXPECT_EQ(c.front(), 0xAB);
    EXPECT_EQ(c.back(), 0xCD);
    // The container has 4 clusters, numbered from 0, so 4 is the first index refused.
    EXPECT_EQ(thrownText([&] { map->ReadCluster(4); }), "cluster index too big");
    // A truncated container: the cluster exists by count but not in the file.
    image.resize(3 * 1024 + 100);
    const auto cut = mapOf(image);
    EXPECT_EQ(thrownText([&] { cut->ReadCluster(3); }), "unexpected end of QLWA file");
}

// The parameter is the number of sectors per cluster, so the same lengths around a boundary are
// tried with clusters of 512, 1024 and 2048 bytes.
class ReadAllSizes : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(ReadAllSizes, LengthsAroundClusterBoundaries) {
    const std::uint16_t spc = GetParam();
    const std::size_t S = 512u * spc;
    // These lengths include the 64 bytes that stand before the data, so 64 is an empty file and 65
    // a file of one byte. The others fall just before, on and just after the end of a cluster.
    for (const std::size_t length :
         {std::size_t{64}, std::size_t{65}, S - 1, S, S + 1, 2 * S - 1, 2 * S, 2 * S + 1, 3 * S + 17}) {
        Geometry g;
        g.sectorsPerCluster = spc;
        g.scatter = true;
        ImageBuilder b(g);
        FileSpec fileSpec;
        fileSpec.name = "f";
        fileSpec.data = patternData(length - 64);
        const auto node = b.addFile(b.root(), fileSpec);
        auto map = mapOf(b.build());
        TQlwaCachedFile file(*map, b.entry(node).firstCluster(), static_cast<std::uint32_t>(length));
        // The division rounds up: with 512-byte clusters, 512 bytes take one cluster and 513 take
        // (513 + 511) / 512 = 2.
        EXPECT_EQ(file.ClusterCount(), (length + S - 1) / S);
        const auto data = file.ReadAll();
        // ReadAll drops the first 64 bytes and adds one zero at the end, hence length - 64 + 1. An
        // empty file gives that single zero byte.
        ASSERT_EQ(data.size(), length - 63) << length;
        EXPECT_EQ(data.back(), 0);
        EXPECT_TRUE(std::equal(fileSpec.data.begin(), fileSpec.data.end(), data.begin())) << length;
        // The clusters read on the way are let go again, but the positions of the chain stay
        // known, which saves looking them up later.
        EXPECT_EQ(file.CachedClusters(), 0);
        EXPECT_EQ(file.KnownPositions(), file.ClusterCount());
    }
}

INSTANTIATE_TEST_SUITE_P(SectorsPerCluster, ReadAllSizes, ::testing::Values(1, 2, 4));

TEST(CachedFile, ReadAllLeavesTheCacheAsItWas) {
    ImageBuilder b;
    FileSpec fileSpec;
    fileSpec.name = "three";
    // With the 64 bytes before it, this fills exactly three clusters of 512.
    fileSpec.data = patternData(3 * 512 - 64);
    const auto node = b.addFile(b.root(), fileSpec);
    auto map = mapOf(b.build());
    TQlwaCachedFile file(*map, b.entry(node).firstCluster(), 3 * 512);
    EXPECT_EQ(file.ReadAll().size(), 3u * 512 - 63);
    EXPECT_EQ(file.CachedClusters(), 0);
    // No cluster is held at this point, so the count covers what is kept about the chain. It drops
    // to 0 after ClearCache, which forgets the positions as well.
    EXPECT_EQ(file.CacheBytes(), 18u);
    // A position held before stays held, and its bytes are used.
    file.ClusterData(1);
    const auto again = file.ReadAll();
    EXPECT_TRUE(file.IsCached(1));
    EXPECT_FALSE(file.IsCached(0));
    EXPECT_EQ(file.CachedClusters(), 1);
    EXPECT_TRUE(std::equal(fileSpec.data.begin(), fileSpec.data.end(), again.begin()));
    file.ReleaseCluster(1);
    // Releasing a position that is no longer held does nothing; the count stays at 0 and does not
    // go below it.
    file.ReleaseCluster(1);
    EXPECT_EQ(file.CachedClusters(), 0);
    file.ClearCache();
    EXPECT_EQ(file.CacheBytes(), 0u);
    EXPECT_EQ(file.KnownPositions(), 0u);
}

TEST(CachedFile, ChainIsFollowedOnce) {
    Geometry g;
    g.clusterCount = 64;
    ImageBuilder b(g);
    FileSpec fileSpec;
    fileSpec.name = "long";
    // With the 64 bytes in front this makes 10,304 bytes, or 21 clusters, which is why the
    // placement below lists 21 numbers.
    fileSpec.data = patternData(20 * 512);
    const auto node = b.addFile(b.root(), fileSpec);
    // The order jumps back and forth on purpose, so a reader that assumed consecutive clusters
    // would return wrong bytes. The highest number, 60, needs the 64 clusters set above.
    b.place(node, {40, 12, 30, 13, 14, 50, 20, 21, 22, 23, 60, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    auto source = std::make_unique<MemorySource>(b.build());
    MemorySource& s = *source;
    TQlwaMap map(std::move(source));
    TQlwaCachedFile file(map, b.entry(node).firstCluster(), b.entry(node).length());
    const auto data = file.ReadAll();
    EXPECT_TRUE(std::equal(fileSpec.data.begin(), fileSpec.data.end(), data.begin()));
    for (std::uint32_t p = 0; p < file.ClusterCount(); ++p) EXPECT_EQ(file.ChainEntry(p), b.chain(node)[p]);
    // The count is taken after ReadAll, when the chain is known and no cluster is held. Each of
    // the two calls that follow then has to cost exactly one read, in whatever order the positions
    // are asked for.
    const auto reads = s.readCount();
    file.ClusterData(15);
    file.ClusterData(3);
    EXPECT_EQ(s.readCount(), reads + 2);  // the clusters themselves; no map lookups
    EXPECT_EQ(file.CachedClusters(), 2);
}

TEST(CachedFile, BrokenChains) {
    ImageBuilder b;
    FileSpec fileSpec;
    fileSpec.name = "f";
    // The file fills four clusters, so there are two links after the damaged one's start and the
    // reader has to follow the chain to meet the damage.
    fileSpec.data = patternData(4 * 512 - 64);
    const auto node = b.addFile(b.root(), fileSpec);
    const Bytes good = b.build();
    const auto& chain = b.chain(node);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::uint16_t first;
        const char* error;
    };
    // A link of 0 marks the end of a chain, and meeting it before the length is covered is an
    // unexpected end. A number past the last cluster has its own message. The two cases with a bad
    // first cluster leave the image alone and pass the number straight to the file. The last case
    // cuts the image ten bytes into the fourth cluster.
    const Case cases[] = {
        {"chain ends early", [&](Bytes& i) { setMapEntry(i, chain[1], 0); }, chain[0], "unexpected end of QLWA file"},
        {"link out of range", [&](Bytes& i) { setMapEntry(i, chain[1], 9999); }, chain[0], "cluster index too big"},
        {"first cluster 0", [](Bytes&) {}, 0, "unexpected end of QLWA file"},
        {"first cluster out of range", [](Bytes&) {}, 9999, "cluster index too big"},
        {"truncated data cluster", [&](Bytes& i) { i.resize(std::size_t{chain[3]} * 512 + 10); }, chain[0],
         "unexpected end of QLWA file"},
    };
    for (const Case& c : cases) {
        Bytes image = good;
        c.damage(image);
        auto map = mapOf(image);
        TQlwaCachedFile file(*map, c.first, 4 * 512);
        EXPECT_EQ(thrownText([&] { file.ReadAll(); }), c.error) << c.what;
        // A read that fails halfway must not leave behind the clusters it had already loaded.
        EXPECT_EQ(file.CachedClusters(), 0) << c.what;
    }
    // A chain that loops on itself is read without hanging: n positions.
    Bytes looping = good;
    // The link from the second cluster back to the first gives the sequence 0, 1, 0, 1. The length
    // decides when to stop: 2048 bytes are four positions, so the loop ends after four clusters.
    setMapEntry(looping, chain[1], chain[0]);
    auto map = mapOf(looping);
    TQlwaCachedFile file(*map, chain[0], 4 * 512);
    const auto data = file.ReadAll();
    EXPECT_EQ(data.size(), 4u * 512 - 63);
    EXPECT_EQ(file.ChainEntry(2), chain[0]);
    EXPECT_EQ(file.ChainEntry(3), chain[1]);
    // Positions run from 0 to 3 here. Asking for the fourth is refused by the length, whatever the
    // chain says.
    EXPECT_EQ(thrownText([&] { file.ClusterData(4); }), "reading past end of QLWA file");
}

TEST(CachedFile, LengthsTheContainerCannotHold) {
    ImageBuilder b;
    const auto node = b.addFile(b.root(), "f", "data");
    auto map = mapOf(b.build());
    const std::uint16_t first = b.entry(node).firstCluster();
    // The file has a single cluster, so each of these lengths runs past its chain. The largest one
    // would also wrap if it were rounded up to whole clusters in 32 bits.
    for (const std::uint32_t length : {0xFFFFFFFFu, 0x7FFFFFFFu, 600u * 512}) {
        TQlwaCachedFile file(*map, first, length);
        EXPECT_EQ(thrownText([&] { file.ReadAll(); }), "unexpected end of QLWA file") << length;
    }
    // Below 64 bytes there is no room for the part that precedes the data, and the data length
    // would be negative. This gives an error of its own, even at 0.
    for (const std::uint32_t length : {0u, 63u}) {
        TQlwaCachedFile file(*map, first, length);
        EXPECT_EQ(thrownText([&] { file.ReadAll(); }), "internal error: past end of buffer") << length;
    }
}

TEST(CachedFile, Records) {
    ImageBuilder b;
    FileSpec fileSpec;
    fileSpec.name = "r";
    fileSpec.data = patternData(3 * 512);
    const auto node = b.addFile(b.root(), fileSpec);
    auto map = mapOf(b.build());
    const std::uint16_t first = b.entry(node).firstCluster();
    // L = 64 + 64k + r: the last record is record k; the r bytes are no record.
    TQlwaCachedFile file(*map, first, 64 + 64 * 9 + 10);
    EXPECT_NE(file.Record(9), nullptr);
    EXPECT_EQ(file.Record(10), nullptr);
    EXPECT_EQ(file.Record(65535), nullptr);
    EXPECT_EQ(file.Record(9)[0], fileSpec.data[64 * 8]);  // record 9 = file byte 576 = data byte 512
    EXPECT_EQ(file.Record(8)[63], fileSpec.data[64 * 8 - 1]);
    EXPECT_EQ(file.CachedClusters(), 1);  // records 8 to 15 share the second cluster
    // Record 7 ends at byte 511, the last of the first cluster, so it brings in a second cluster.
    EXPECT_NE(file.Record(7), nullptr);
    EXPECT_EQ(file.CachedClusters(), 2);
}

TEST(Directory, EntryCountAndSlots) {
    ImageBuilder b;
    const auto root = b.root();
    auto map = mapOf(b.build());
    struct Case {
        std::uint32_t length;
        std::int32_t count;
    };
    // The count is the length divided by 64, less one for the first record: 127 gives 1 - 1 = 0,
    // and 128 gives 2 - 1 = 1. The length is taken as signed and the division rounds toward zero,
    // so 0xFFFFFFFF is -1 and gives 0 - 1 = -1, and 0x80000000 gives -33,554,432 - 1.
    for (const Case c : {Case{64, 0}, Case{100, 0}, Case{127, 0}, Case{128, 1}, Case{192, 2}, Case{0, -1},
                         Case{0xFFFFFFFF, -1}, Case{0x80000000u, -33554433}}) {
        TQlwaDirectory dir(*map, b.chain(root)[0], c.length);
        EXPECT_EQ(dir.EntryCount(), c.count) << c.length;
    }
}

TEST(Directory, ListingRules) {
    // Slots 0..3: one_txt, a free slot, docs, two_txt; then a file of length 0
    // with a name, a slot with a length and no name, a slot with type 254, and
    // a free slot whose other bytes are not zero.
    ImageBuilder b;
    const auto root = b.root();
    b.addFile(root, "one_txt", "1");
    b.addFreeSlot(root);
    b.addDir(root, "docs");
    b.addFile(root, "two_txt", "22");
    QdosHeader zeroLength;
    // The slots are filled byte by byte to get combinations the normal calls do not make. The
    // length is the long at 0, the type is byte 5, the name length is the word at 14 and the name
    // starts at 16.
    putBe16(zeroLength.bytes().data() + 14, 4);
    std::memcpy(zeroLength.bytes().data() + 16, "null", 4);
    b.addRawSlot(root, zeroLength);
    QdosHeader noName;
    putBe32(noName.bytes().data(), 100);
    b.addRawSlot(root, noName);
    QdosHeader odd;
    putBe32(odd.bytes().data(), 64);
    odd.bytes()[5] = 254;
    putBe16(odd.bytes().data() + 14, 3);
    std::memcpy(odd.bytes().data() + 16, "odd", 3);
    b.addRawSlot(root, odd);
    QdosHeader staleFree;
    // Type 255 marks a directory elsewhere, but this slot has neither a length nor a name length,
    // and that alone makes it free. The leftover name bytes must not bring it back.
    staleFree.bytes()[5] = 255;
    std::memcpy(staleFree.bytes().data() + 16, "gone", 4);
    putBe16(staleFree.bytes().data() + 58, 3);
    b.addRawSlot(root, staleFree);
    QxlMedium c(std::make_unique<MemorySource>(b.build()));
    std::vector<std::pair<std::int32_t, std::string>> seen;
    ListDirectory(c.root(), [&](std::int32_t slot, const QdosHeader& e) { seen.emplace_back(slot, EntryName(e)); });
    // Slot numbers are kept as they stand in the directory, so 1 is missing and the numbers are
    // not closed up. Either a length or a name length is enough for a slot to be listed: slot 4
    // has just the name, slot 5 just the length.
    const std::vector<std::pair<std::int32_t, std::string>> expected = {{0, "one_txt"}, {2, "docs"}, {3, "two_txt"},
                                                                        {4, "null"},    {5, ""},     {6, "odd"}};
    EXPECT_EQ(seen, expected);
    // The count covers free slots too, so it is larger than the number of entries listed.
    EXPECT_EQ(c.root().EntryCount(), 8);
    EXPECT_TRUE(IsDirectoryEntry(c.root().Entry(2)));
    EXPECT_FALSE(IsDirectoryEntry(c.root().Entry(6)));
}

TEST(Directory, SlotsAcrossClustersAndLongNames) {
    // With 512-byte clusters, slots 0..6 lie in the first cluster and slot 7
    // is the first record of the second.
    ImageBuilder b;
    const auto root = b.root();
    for (int i = 0; i < 9; ++i) b.addFile(root, "file" + std::to_string(i), "x");
    const auto longName = b.addFile(root, std::string(36, 'L'), "y");
    // The stored name length claims 200 characters, more than the field of 36 holds. The name must
    // be cut to 36, or the read would run into the bytes that follow it.
    b.patchEntry(longName, [](QdosHeader& e) { putBe16(e.bytes().data() + 14, 200); });
    QxlMedium c(std::make_unique<MemorySource>(b.build()));
    EXPECT_EQ(EntryName(c.root().Entry(6)), "file6");
    // Slot 6 is record 7, since the first record is not a slot, and it is the last one in the
    // first cluster. Slot 7 starts at byte 512 and loads the second.
    EXPECT_EQ(c.root().CachedClusters(), 1);
    EXPECT_EQ(EntryName(c.root().Entry(7)), "file7");
    EXPECT_EQ(c.root().CachedClusters(), 2);
    EXPECT_EQ(EntryName(c.root().Entry(9)), std::string(36, 'L'));
}

TEST(Directory, RootOfLength64IsEmpty) {
    ImageBuilder b;
    QxlMedium c(std::make_unique<MemorySource>(b.build()));
    // A length of 64 is the first record alone, so there are no slots and the callback is not
    // called.
    EXPECT_EQ(c.header().rootLength(), 64u);
    int n = 0;
    ListDirectory(c.root(), [&](std::int32_t, const QdosHeader&) { ++n; });
    EXPECT_EQ(n, 0);
}

TEST(Directory, SlotLimit) {
    // A root that claims 70,000 slots: listing stops at slot 65,534.
    Geometry g;
    // Clusters of 32,768 bytes keep the chain short: the 4,480,064 bytes of this root take 137 of
    // them, against 8,751 of 512 bytes.
    g.sectorsPerCluster = 64;
    ImageBuilder b(g);
    const auto root = b.root();
    QdosHeader entry;
    // The entry needs a length or a name, or the listing would pass over it as free and the count
    // would say nothing about the limit.
    putBe32(entry.bytes().data(), 64);
    putBe16(entry.bytes().data() + 14, 1);
    entry.bytes()[16] = 'f';
    for (int i = 0; i < 70000; ++i) b.addRawSlot(root, entry);
    QxlMedium c(std::make_unique<MemorySource>(b.build()));
    // EntryCount reports what the length claims and is not limited itself; the limit applies to
    // the listing.
    EXPECT_EQ(c.root().EntryCount(), 70000);
    std::int32_t last = -1, n = 0;
    ListDirectory(c.root(), [&](std::int32_t slot, const QdosHeader&) {
        last = slot;
        ++n;
    });
    // Slots 0 to 65,534 make 65,535 calls. Checking the last slot as well as the number of calls
    // shows that none was skipped on the way.
    EXPECT_EQ(n, 65535);
    EXPECT_EQ(last, 65534);
}

// The integrity check: each kind of damage built into a small container and
// the lines the check gives for it; containers that differ from the usual
// layout only in the harmless ways real tools write, which stay sound; a
// hostile container whose check stays within its size; and ondrel-cli check's
// exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "cli/cli.h"
#include "container/bytes.h"
#include "container/check.h"
#include "container/check_text.h"
#include "container/error.h"
#include "tests/support/cli_run.h"
#include "tests/support/demo_image.h"
#include "tests/support/image_builder.h"
#include "tests/support/samples.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// Header offsets.
constexpr std::uint64_t kFreeCount = 0x2C, kMapSectors = 0x2E, kMaps = 0x30, kFreeHead = 0x32, kRootLength = 0x36;

// The tree every damage case starts from, on 512-byte clusters:
// cluster 0 the map, 1 the root, 2 "a", 3 "docs", 4 "docs_c", 5-7 "big",
// 8-11 free.
struct Tree {
    ImageBuilder builder;
    // Handles into the builder, kept so that a case can change one entry or ask for its chain.
    // They belong to this tree's builder alone.
    ImageBuilder::Node a = 0, docs = 0, c = 0, big = 0;

    // The order of these calls and the sizes give the cluster numbers listed above. Lengths
    // include the 64-byte header: "a" takes 364 bytes and one cluster, "big" exactly 1536 bytes
    // and so three full clusters with nothing to spare.
    Tree() {
        a = builder.addFile(builder.root(), FileSpec{.name = "a", .data = Bytes(300, 'a')});
        docs = builder.addDir(builder.root(), "docs");
        c = builder.addFile(docs, FileSpec{.name = "docs_c", .data = Bytes(40, 'c')});
        big = builder.addFile(builder.root(), FileSpec{.name = "big", .data = Bytes(3 * 512 - 64, 'b')});
    }
};

using Before = std::function<void(Tree&)>;
using After = std::function<void(Tree&, Bytes&)>;

// Builds the standard tree with damage at one of two moments: before changes entries while the
// builder can still lay them out, after changes the finished bytes, such as the map, the header or
// the file's length. Either may be nullptr, which leaves an empty function and skips that step.
Bytes built(const Before& before, const After& after) {
    Tree t;
    if (before) before(t);
    Bytes image = t.builder.build();
    if (after) after(t, image);
    return image;
}

// The report's lines; on the way, every finding has its French form.
std::vector<std::string> checkLines(const Bytes& image, Charset charset = Charset::Windows1252) {
    MemorySource source(image);
    const CheckReport report = CheckContainer(source);
    // A form whose French text was left equal to the English fails here, in whichever case first
    // produces it. The failure is not fatal, so the lines are still returned and compared.
    for (const CheckFinding& f : report.findings)
        EXPECT_NE(FindingText(f, kFrench), FindingText(f, kEnglish)) << FindingText(f, kEnglish);
    return CheckReportLines(report, charset);
}

// The figures must add up to the cluster count: 1 + 7 + 4 + 0 = 12. The five chains are those of
// the root, a, docs, docs_c and big, the last with three clusters and the others with one each.
const std::string kSoundTree =
    "sound: 0 errors, 0 warnings, 0 notes; 12 clusters of 512 bytes: 1 map, 7 in 5 chains, 4 free, 0 lost";

}  // namespace

// Pins the cluster numbers that the damage cases write as plain constants. When this test fails,
// the expected lines of the other tests on this tree say little until the layout is put right.
TEST(Check, TheTreeIsLaidOutAsTheCasesAssume) {
    Tree t;
    const Bytes image = t.builder.build();
    EXPECT_EQ(t.builder.clusterCount(), 12);
    EXPECT_EQ(t.builder.chain(t.builder.root()), (std::vector<std::uint16_t>{1}));
    EXPECT_EQ(t.builder.chain(t.a), (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(t.builder.chain(t.c), (std::vector<std::uint16_t>{4}));
    EXPECT_EQ(t.builder.chain(t.big), (std::vector<std::uint16_t>{5, 6, 7}));
    EXPECT_EQ(checkLines(image), std::vector<std::string>{kSoundTree});
}

TEST(Check, FindsEachKindOfDamage) {
    // Makes a step that overwrites the word at offset 58 of an entry, its first cluster. It takes
    // a pointer to a member because the node's value exists only once built has made its own Tree.
    auto setFirst = [](ImageBuilder::Node Tree::*node, std::uint16_t first) -> Before {
        return [=](Tree& t) {
            t.builder.patchEntry(t.*node, [=](QdosHeader& e) { putBe16(e.bytes().data() + 58, first); });
        };
    };
    // The same for the long at offset 0 of an entry, its length. The chain in the map stays as it
    // was, so length and chain disagree.
    auto setLength = [](ImageBuilder::Node Tree::*node, std::uint32_t length) -> Before {
        return
            [=](Tree& t) { t.builder.patchEntry(t.*node, [=](QdosHeader& e) { putBe32(e.bytes().data(), length); }); };
    };
    // One kind of damage and the complete report for it: the findings in the order the check gives
    // them, then the summary line.
    struct Case {
        const char* what;
        Before before;
        After after;
        std::vector<std::string> lines;
    };
    // Follow-on damage is part of what is expected. With cluster 5 linked to 300, big keeps just
    // cluster 5, so the chains hold 5 clusters instead of 7 and clusters 6 and 7 become lost. With
    // the file cut to 74 bytes, 64 of header and five map words, the entries of clusters 0 to 4
    // survive; the free chain then ends at its head, cluster 8, and 2-7 and 9-11 are lost, 9 in
    // all.
    const Case cases[] = {
        {"header cut short",
         nullptr,
         [](Tree&, Bytes& image) { image.resize(40); },
         {"error: header: the file holds 40 bytes of the 64-byte header",
          "not sound: 1 error, 0 warnings, 0 notes; the check stopped at the header"}},
        {"header fields that leave nothing to check",
         nullptr,
         [](Tree&, Bytes& image) {
             // This zero alone ends the check, since no cluster size follows from it. The finding
             // on the number of maps still comes after it in the report: the remaining header
             // fields are looked at before the check stops.
             setWord(image, 0x22, 0);   // sectors per cluster
             setWord(image, 0x04, 21);  // medium name length
             setWord(image, kMaps, 2);
         },
         {"warning: header: medium name length 21 is over 20", "error: header: sectors per cluster is 0",
          "warning: header: the number of maps is 2, not 1",
          "not sound: 1 error, 2 warnings, 0 notes; the check stopped at the header"}},
        {"map cut short",
         nullptr,
         [](Tree&, Bytes& image) { image.resize(64 + 2 * 5); },
         {"error: container file: the file holds 74 bytes where 12 clusters of 512 bytes need 6144: clusters 0 to 11 "
          "are cut short or missing",
          "error: map: the file ends inside the map: the entries of clusters 5 to 11 are missing",
          "error: root directory: cluster 1 lies past the end of the container file",
          "error: header: the header counts 4 free clusters, the free chain holds 1",
          "warning: clusters: 9 clusters belong to no file, directory or free chain: 2-7, 9-11",
          "not sound: 4 errors, 1 warning, 0 notes; 12 clusters of 512 bytes: 1 map, 1 in 1 chain, 1 free, 9 lost"}},
        {"data cluster cut short",
         nullptr,
         [](Tree&, Bytes& image) { image.resize(7 * 512 + 100); },
         {"error: container file: the file holds 3684 bytes where 12 clusters of 512 bytes need 6144: clusters 7 to "
          "11 are cut short or missing",
          "error: big: cluster 7 lies past the end of the container file",
          "not sound: 2 errors, 0 warnings, 0 notes; 12 clusters of 512 bytes: 1 map, 7 in 5 chains, 4 free, 0 lost"}},
        {"link out of range",
         nullptr,
         [](Tree&, Bytes& image) { setMapEntry(image, 5, 300); },
         {"error: big: a link to cluster 300 is past the last cluster, 11 (linked from cluster 5)",
          "warning: clusters: 2 clusters belong to no file, directory or free chain: 6-7",
          "not sound: 1 error, 1 warning, 0 notes; 12 clusters of 512 bytes: 1 map, 5 in 5 chains, 4 free, 2 lost"}},
        {"loop on itself",
         nullptr,
         [](Tree&, Bytes& image) { setMapEntry(image, 7, 5); },
         {"error: big: the chain loops back to cluster 5 (linked from cluster 7)",
          "not sound: 1 error, 0 warnings, 0 notes; 12 clusters of 512 bytes: 1 map, 7 in 5 chains, 4 free, 0 lost"}},
        {"loop into another file",
         nullptr,
         [](Tree&, Bytes& image) { setMapEntry(image, 7, 2); },
         {"error: big: cluster 2 (linked from cluster 7) is also in a",
          "not sound: 1 error, 0 warnings, 0 notes; 12 clusters of 512 bytes: 1 map, 7 in 5 chains, 4 free, 0 lost"}},
        {"first cluster 0",
         setFirst(&Tree::a, 0),
         nullptr,
         {"error: a: the first cluster is 0, which holds the header and the map",
          "warning: clusters: 1 cluster belongs to no file, directory or free chain: 2",
          "not sound: 1 error, 1 warning, 0 notes; 12 clusters of 512 bytes: 1 map, 6 in 4 chains, 4 free, 1 lost"}},
        {"first cluster past the end",
         setFirst(&Tree::a, 12),
         nullptr,
         {"error: a: the first cluster 12 is past the last cluster, 11",
          "warning: clusters: 1 cluster belongs to no file, directory or free chain: 2",
          "not sound: 1 error, 1 warning, 0 notes; 12 clusters of 512 bytes: 1 map, 6 in 4 chains, 4 free, 1 lost"}},
        {"root length the container cannot hold",
         nullptr,
         [](Tree&, Bytes& image) { setLong(image, kRootLength, 0x7FFFFFC0); },
         {"error: root directory: the length 2147483584 needs 4194304 clusters, the chain has 1",
          "not sound: 1 error, 0 warnings, 0 notes; 12 clusters of 512 bytes: 1 map, 7 in 5 chains, 4 free, 0 lost"}},
        {"root length not a whole number of records",
         nullptr,
         [](Tree&, Bytes& image) { setLong(image, kRootLength, 280); },
         {"error: root directory: the directory length 280 is not a whole number of 64-byte records",
          "not sound: 1 error, 0 warnings, 0 notes; 12 clusters of 512 bytes: 1 map, 7 in 5 chains, 4 free, 0 lost"}},
        {"directory length not a whole number of records",
         setLength(&Tree::docs, 130),
         nullptr,
         {"error: docs: the directory length 130 is not a whole number of 64-byte records",
          "not sound: 1 error, 0 warnings, 0 notes; 12 clusters of 512 bytes: 1 map, 7 in 5 chains, 4 free, 0 lost"}},
        {"length past the chain",
         setLength(&Tree::a, 364 + 512),
         nullptr,
         {"error: a: the length 876 needs 2 clusters, the chain has 1",
          "not sound: 1 error, 0 warnings, 0 notes; 12 clusters of 512 bytes: 1 map, 7 in 5 chains, 4 free, 0 lost"}},
        {"more clusters than the length needs",
         setLength(&Tree::big, 512),
         nullptr,
         {"warning: big: the chain has 3 clusters where the length 512 needs 1",
          "not sound: 0 errors, 1 warning, 0 notes; 12 clusters of 512 bytes: 1 map, 7 in 5 chains, 4 free, 0 lost"}},
        {"two files share a cluster",
         setFirst(&Tree::a, 4),
         nullptr,
         {"error: docs/docs_c: cluster 4 is also in a",
          "warning: clusters: 1 cluster belongs to no file, directory or free chain: 2",
          "not sound: 1 error, 1 warning, 0 notes; 12 clusters of 512 bytes: 1 map, 6 in 4 chains, 4 free, 1 lost"}},
        {"free count mismatch",
         nullptr,
         [](Tree&, Bytes& image) { setWord(image, kFreeCount, 3); },
         {"error: header: the header counts 3 free clusters, the free chain holds 4",
          "not sound: 1 error, 0 warnings, 0 notes; 12 clusters of 512 bytes: 1 map, 7 in 5 chains, 4 free, 0 lost"}},
        {"free count without a free chain",
         nullptr,
         [](Tree&, Bytes& image) { setWord(image, kFreeHead, 0); },
         {"error: header: the header counts 4 free clusters but the free chain is empty",
          "warning: clusters: 4 clusters belong to no file, directory or free chain: 8-11",
          "not sound: 1 error, 1 warning, 0 notes; 12 clusters of 512 bytes: 1 map, 7 in 5 chains, 0 free, 4 lost"}},
        {"free chain into a file",
         nullptr,
         [](Tree&, Bytes& image) { setMapEntry(image, 11, 5); },
         {"error: free chain: cluster 5 (linked from cluster 11) is also in big",
          "not sound: 1 error, 0 warnings, 0 notes; 12 clusters of 512 bytes: 1 map, 7 in 5 chains, 4 free, 0 lost"}},
        {"lost clusters",
         nullptr,
         [](Tree&, Bytes& image) {
             // The free chain runs 8, 9, 10, 11; ending it at 9 leaves 10 and 11 in no chain.
             setMapEntry(image, 9, 0);
             // Keeps the header in step with the shortened chain. With the old count of 4 the
             // report would also hold a mismatch error, and the case is about the warning alone.
             setWord(image, kFreeCount, 2);
         },
         {"warning: clusters: 2 clusters belong to no file, directory or free chain: 10-11",
          "not sound: 0 errors, 1 warning, 0 notes; 12 clusters of 512 bytes: 1 map, 7 in 5 chains, 2 free, 2 lost"}},
        {"map area too small for the clusters",
         nullptr,
         [](Tree&, Bytes& image) { setWord(image, kMapSectors, 0); },
         {"error: header: the map's 0 sectors hold fewer entries than the 12 clusters (1 sector needed)",
          "not sound: 1 error, 0 warnings, 0 notes; 12 clusters of 512 bytes: 1 map, 7 in 5 chains, 4 free, 0 lost"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares whole lists, so an extra line, a missing one or a changed order fails the case
        // as much as wrong text does.
        EXPECT_EQ(checkLines(built(c.before, c.after)), c.lines);
    }
}

// Entries that the builder would not produce from a normal file are put in as raw 64-byte slots.
// All of them sit in one container, which also shows that one faulty entry does not keep the check
// from reaching the next.
TEST(Check, FindsFaultyEntries) {
    Tree t;
    // Makes an entry from its fields. The name length is passed apart from the name so that the
    // two can disagree; the name itself must fit the 36 bytes from offset 16.
    auto raw = [](std::uint32_t length, std::uint16_t nameLength, std::string_view name, std::uint16_t first,
                  std::uint8_t type = 0) {
        QdosHeader e;
        std::uint8_t* p = e.bytes().data();
        putBe32(p, length);
        p[5] = type;
        putBe16(p + 14, nameLength);
        std::copy(name.begin(), name.end(), p + 16);
        putBe16(p + 58, first);
        return e;
    };
    // A second entry for docs (its directory must not be listed twice), a
    // nameless entry, a name too long, a length below the header's; in docs
    // a name repeated in other letter case and a file without the prefix.
    t.builder.addRawSlot(t.builder.root(), raw(128, 5, "again", 3, 255));
    // Reported by slot number for want of a name. Slots count from 0 behind the directory's own
    // header: a, docs, big and "again" take 0 to 3, so this one is slot 4. Its first cluster, 9,
    // has another owner, as no cluster ends up lost, yet no line calls it shared: the chain of
    // such an entry is not followed.
    t.builder.addRawSlot(t.builder.root(), raw(100, 0, "", 9));
    // Two findings from one entry: the length word 40 is an error, while length 64 with first
    // cluster 0 is an empty file and merely a note. The path shows the 36 characters that the
    // field can hold.
    t.builder.addRawSlot(t.builder.root(), raw(64, 40, std::string(36, 'n'), 0));
    t.builder.addRawSlot(t.builder.root(), raw(10, 3, "low", 9));
    // Differs from docs_c in letter case alone. It draws no warning about the prefix, so "DOCS_"
    // counts as the prefix of docs: both comparisons ignore case.
    t.builder.addFile(t.docs, "DOCS_C", "");
    t.builder.addFile(t.docs, "x", "");
    const std::vector<std::string> expected = {
        "error: again: cluster 3 is also in docs",
        "error: root directory: slot 4: an entry of length 100 has no name",
        "error: " + std::string(36, 'n') + ": the name length 40 is over 36",
        "note: " + std::string(36, 'n') + ": an empty file with no cluster (first cluster 0), as qxltool writes it",
        "error: low: the length 10 is below 64, the size of the header",
        "warning: docs/DOCS_C: another entry of this directory has the same name",
        "warning: docs/x: the name does not start with its directory's name and '_'",
        "not sound: 4 errors, 2 warnings, 1 note; 14 clusters of 512 bytes: 1 map, 9 in 7 chains, 4 free, 0 lost",
    };
    // The root's findings come first, in slot order, and those of docs after them. The two files
    // added to docs bring the container to 14 clusters and 7 chains; "again" adds no chain,
    // because its one cluster was already claimed by docs.
    EXPECT_EQ(checkLines(t.builder.build()), expected);
}

// Notes do not make a container unsound, unlike warnings and errors. Here three notes appear
// together and the summary still begins with "sound".
TEST(Check, HarmlessDeviationsOfRealToolsAreSound) {
    // qxltool: the number of maps written little-endian, an empty file with
    // no cluster, and a map chain one cluster longer than the map needs.
    Tree t;
    FileSpec empty;
    empty.name = "empty";
    // No cluster is given to the file, so its entry keeps first cluster 0.
    empty.allocate = false;
    t.builder.addFile(t.builder.root(), empty);
    // Moves each chain up by one cluster, which leaves cluster 1 free for the longer map chain
    // made below.
    t.builder.place(t.builder.root(), {2});
    t.builder.place(t.a, {3});
    t.builder.place(t.docs, {4});
    t.builder.place(t.c, {5});
    t.builder.place(t.big, {6, 7, 8});
    Bytes image = t.builder.build();
    ASSERT_EQ(mapEntry(image, 1), 9);  // cluster 1 starts the free chain: give it to the map
    // The map chain becomes 0, 1, end. Cluster 1 was the head of the free chain 1, 9, 10, 11, so
    // its old link had to be looked at before this point.
    setMapEntry(image, 0, 1);
    setMapEntry(image, 1, 0);
    // The free chain now starts at 9, and the count below drops from 4 to 3. Without both changes
    // cluster 1 would be claimed by the map and the free chain at once, and the count would not
    // match.
    setWord(image, kFreeHead, 9);
    setWord(image, kFreeCount, 3);
    // The word 1 with its two bytes swapped, which reads as 256.
    setWord(image, kMaps, 0x0100);
    const std::vector<std::string> expected = {
        "note: header: the number of maps reads 256: the word 1 stored in the wrong byte order, as qxltool writes it",
        "note: map: the map chain takes 2 clusters where the map needs 1, as qxltool writes it",
        "note: empty: an empty file with no cluster (first cluster 0), as qxltool writes it",
        "sound: 0 errors, 0 warnings, 3 notes; 12 clusters of 512 bytes: 2 map, 7 in 5 chains, 3 free, 0 lost",
    };
    EXPECT_EQ(checkLines(image), expected);

    // A map of two clusters with no chain through them.
    ImageBuilder two(Geometry{.clusterCount = 300});
    two.addFile(two.root(), "a", "a");
    Bytes unchained = two.build();
    // The header and 300 map words take 64 + 600 = 664 bytes, more than one cluster of 512. The
    // next step relies on a second map cluster being there.
    ASSERT_EQ(two.mapClusters(), 2);
    // Cuts the link from cluster 0 to the second map cluster. That cluster must still count as
    // part of the map, since a lost cluster would bring a warning and the result would not be
    // sound.
    setMapEntry(unchained, 0, 0);
    const std::vector<std::string> lines = checkLines(unchained);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "note: map: cluster 0 links to nothing: the 2 clusters of the map have no chain, as some tools write it");
    // Just the verdict is compared; the cluster figures are not what this part is about.
    EXPECT_EQ(lines[1].rfind("sound: ", 0), 0u) << lines[1];
}

TEST(Check, DemoContainerIsSound) {
    MemorySource demo(demoImage());
    EXPECT_TRUE(CheckContainer(demo).sound());
}

TEST(Check, PeerGeneratedSampleIsSound) {
    // Returns from the test when the folder is missing, so nothing below runs without the sample.
    ONDREL_NEED_SAMPLES(samples);
    auto sample = FileSource::open(samples + "/peer-generated/qxltool_1mb_512b_clusters.win");
    ASSERT_TRUE(sample);
    const CheckReport report = CheckContainer(*sample);
    // The figures compared next can be checked by hand: a map for 2048 clusters takes 64 + 4096 =
    // 4160 bytes, which is 9 clusters of 512, and 9 + 27 + 2012 = 2048.
    EXPECT_TRUE(report.sound());
    // The figures the format notes give for this container.
    EXPECT_EQ(
        CheckReportLines(report, Charset::Windows1252).back(),
        "sound: 0 errors, 0 warnings, 1 note; 2048 clusters of 512 bytes: 9 map, 27 in 10 chains, 2012 free, 0 lost");
}

TEST(Check, StaysWithinTheContainerWhateverItsLinksSay) {
    // Every directory entry of the root names the root itself as a directory
    // of 4 GB, and the root's chain runs through all clusters and back.
    ImageBuilder b(Geometry{.clusterCount = 64, .spareClusters = 0});
    // Seven entries and the directory's own header are 8 * 64 = 512 bytes, so they fill one
    // cluster exactly.
    for (int i = 0; i < 7; ++i) b.addFile(b.root(), "d" + std::to_string(i), "");
    Bytes image = b.build();
    const std::uint16_t root = b.chain(b.root()).front();
    for (int i = 0; i < 7; ++i) {
        // The entry's place in the file: the root's cluster, then one record further on for the
        // directory's header, then 64 bytes for each entry before it.
        const std::uint64_t at = std::uint64_t{root} * 512 + 64 * (i + 1);
        setLong(image, at, 0xFFFFFFC0);
        // Type 255 marks the entry as a directory, so the check has a reason to descend into it.
        image[at + 5] = 255;
        setWord(image, at + 58, root);
    }
    // Links 1 to 2, 2 to 3 and so on up to 63, which goes back to 1. Cluster 0 keeps the map's own
    // link. A walk that did not remember visited clusters would never end.
    for (std::uint16_t c = 1; c < 64; ++c) setMapEntry(image, c, static_cast<std::uint16_t>(c == 63 ? 1 : c + 1));
    setLong(image, kRootLength, 0xFFFFFFC0);
    MemorySource source(image);
    const CheckReport report = CheckContainer(source);
    EXPECT_FALSE(report.sound());
    // The root is listed once, although its entries name it again as a directory. The read limit
    // below would not hold if each of them were followed.
    EXPECT_EQ(report.directories, 1u);
    // The header, the map, and each of the root's clusters once.
    EXPECT_LE(source.readCount(), 2u + 63u);
}

TEST(Check, ProgressCanStopTheCheck) {
    MemorySource demo(demoImage());
    std::size_t calls = 0;
    // The callback returns whether to go on: true while fewer than two directories are counted,
    // false from the second on.
    const CheckReport report = CheckContainer(demo, {.progress = [&](const CheckProgress& p) {
                                                  ++calls;
                                                  return p.directories < 2;
                                              }});
    // The call that returned false was the last one; the check does not ask again.
    EXPECT_EQ(calls, 2u);
    EXPECT_TRUE(report.cancelled);
    // A stopped check has found no error here, yet it must not pass as sound, because part of the
    // container was not looked at.
    EXPECT_FALSE(report.sound());
    EXPECT_EQ(CheckSummaryLine(report), "cancelled: 0 errors, 0 warnings, 0 notes; the check was stopped");
}

TEST(Check, NamesPathsInTheChosenCharset) {
    Tree t;
    const auto dir = t.builder.addDir(t.builder.root(), "caf\x83");
    t.builder.addFile(dir, "x", "");
    const Bytes image = t.builder.build();
    // The check itself is given no charset: it keeps the name's bytes, and the choice is made when
    // the lines are written. Byte 0x83 is é in the QL set and U+0192 in Windows-1252, so one
    // container gives two spellings of the same path.
    EXPECT_EQ(checkLines(image, Charset::Ql)[0],
              "warning: café/x: the name does not start with its directory's name and '_'");
    EXPECT_EQ(checkLines(image)[0], "warning: caf\u0192/x: the name does not start with its directory's name and '_'");
}

// Status 0 means sound, 1 means that the check ran and the container is not sound, 2 that it could
// not be opened. Findings go to standard output, while the reason for status 2 goes to standard
// error with nothing on standard output.
TEST(CliCheck, ExitStatusTellsSoundFindingsAndUnopenable) {
    const std::string dir = makeTempDir("check");
    const std::string sound = writeFile(dir + "/sound.win", built(nullptr, nullptr));
    // The loop from cluster 7 back to 5, also used with --lang fr to show that the language
    // changes the text and not the status.
    const std::string damaged =
        writeFile(dir + "/damaged.win", built(nullptr, [](Tree&, Bytes& image) { setMapEntry(image, 7, 5); }));
    const std::string notQlwa =
        writeFile(dir + "/other.win", bytesOf("QLWB and more than sixty-four bytes of text ....."));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } const cases[] = {
        {{"check", sound}, 0, kSoundTree + "\n", ""},
        {{"check", damaged},
         1,
         "error: big: the chain loops back to cluster 5 (linked from cluster 7)\n"
         "not sound: 1 error, 0 warnings, 0 notes; 12 clusters of 512 bytes: 1 map, 7 in 5 chains, 4 free, 0 lost\n",
         ""},
        {{"check", "--lang", "fr", damaged},
         1,
         "erreur : big : la chaîne revient au bloc 5 (depuis le bloc 7)\n"
         "pas sain : 1 erreur, 0 avertissement, 0 remarque ; 12 blocs de 512 octets : 1 carte, 7 dans 5 chaînes, "
         "4 libres, 0 perdu\n",
         ""},
        {{"check", notQlwa}, 2, "", "ondrel-cli: Not a QXL.WIN-formatted file !\n"},
        {{"check", dir + "/missing.win"}, 2, "", "ondrel-cli: "},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        // Compares the start of the message alone, as the rest of the one for a missing file is
        // not fixed here.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }
    // Reached even after a mismatch above, because the EXPECT checks do not leave the test.
    std::filesystem::remove_all(dir);
}

TEST(Check, FrenchFormsKeepTheValuesAndTheirNumber) {
    using K = CheckValue::Kind;
    // The values are given in the order the form uses them. A value's kind decides the noun that
    // goes with its number: Bytes with 1 gives "1 byte" and "1 octet", Sectors with 2 gives "2
    // sectors" and "2 secteurs". NoLink adds nothing, so the loop on cluster 4 is told without a
    // "linked from".
    struct Case {
        CheckForm form;
        std::vector<CheckValue> values;
        const char* english;
        const char* french;
    };
    const Case cases[] = {
        {CheckForm::HeaderCut,
         {{K::Bytes, 1, {}}},
         "the file holds 1 byte of the 64-byte header",
         "le fichier contient 1 octet des 64 octets de l'en-tête"},
        {CheckForm::MapTooSmall,
         {{K::Sectors, 2, {}}, {K::Clusters, 12, {}}, {K::Sectors, 1, {}}},
         "the map's 2 sectors hold fewer entries than the 12 clusters (1 sector needed)",
         "les 2 secteurs de la carte contiennent moins d'entrées que les 12 blocs (besoin : 1 secteur)"},
        {CheckForm::SharedWithFreeChain,
         {{K::Number, 2, {}}, {K::LinkedFrom, 7, {}}},
         "cluster 2 (linked from cluster 7) is also in the free chain",
         "le bloc 2 (depuis le bloc 7) est aussi dans la chaîne libre"},
        {CheckForm::LinkPastEnd,
         {{K::Number, 300, {}}, {K::Number, 11, {}}, {K::LinkedFrom, 5, {}}},
         "a link to cluster 300 is past the last cluster, 11 (linked from cluster 5)",
         "un lien vers le bloc 300 va au-delà du dernier bloc, 11 (depuis le bloc 5)"},
        {CheckForm::Loop,
         {{K::Number, 4, {}}, {K::NoLink, 0, {}}},
         "the chain loops back to cluster 4",
         "la chaîne revient au bloc 4"},
        {CheckForm::OneLost,
         {{K::Text, 0, "2"}},
         "1 cluster belongs to no file, directory or free chain: 2",
         "1 bloc n'appartient à aucun fichier, aucun répertoire ni à la chaîne libre : 2"},
        {CheckForm::FreeChainEmpty,
         {{K::FreeClusters, 1, {}}},
         "the header counts 1 free cluster but the free chain is empty",
         "l'en-tête compte 1 bloc libre mais la chaîne libre est vide"},
        // French takes the singular for 0, English the plural.
        {CheckForm::FreeCount,
         {{K::FreeClusters, 0, {}}, {K::Number, 3, {}}},
         "the header counts 0 free clusters, the free chain holds 3",
         "l'en-tête compte 0 bloc libre, la chaîne libre en contient 3"},
    };
    for (const Case& c : cases) {
        // Filled by hand with form and values and nothing else, so wordings can be tested without
        // building a container that provokes them.
        CheckFinding f;
        f.form = c.form;
        f.values = c.values;
        EXPECT_EQ(FindingText(f, kEnglish), c.english);
        EXPECT_EQ(FindingText(f, kFrench), c.french);
    }
    // Names that the check gives to parts of the container are translated; a path from the
    // container stays as it is, whatever the language.
    EXPECT_EQ(PlaceText("root directory", kFrench), "répertoire racine");
    EXPECT_EQ(PlaceText("root directory", kEnglish), "root directory");
    EXPECT_EQ(PlaceText("docs/docs_c", kFrench), "docs/docs_c");
}

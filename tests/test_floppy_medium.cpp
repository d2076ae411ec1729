// The QL floppy reader on images built in code: the sector translation of
// every density, the map, directories of both levels, file lengths at block
// edges, the damage a careful check reports, and what opening the root
// reads; then a cross-check against a floppy made by a common tool.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "container/bilingual_error.h"
#include "container/bytes.h"
#include "container/check_text.h"
#include "container/floppy_medium.h"
#include "container/mdv_medium.h"
#include "tests/support/demo_media.h"
#include "tests/support/floppy_builder.h"
#include "tests/support/medium_listing.h"
#include "tests/support/recording_source.h"
#include "tests/support/samples.h"
#include "tests/support/thrown_text.h"

namespace ondrel::test {
namespace {

// The image moves into a MemorySource whose ownership passes on to OpenFloppyMedium. A test that
// still needs its bytes passes an lvalue, which is copied, so later changes to that copy do not
// reach the medium.
std::unique_ptr<Medium> openFloppy(Bytes image) {
    return OpenFloppyMedium(std::make_unique<MemorySource>(std::move(image)));
}

// Labels are matched on their English text and the first match wins. An absent label gives
// "(none)", so a string comparison fails with a readable value, while std::stoul on it would
// throw.
std::string factOf(const Medium& medium, std::string_view label) {
    for (const MediumFact& f : medium.Facts())
        if (f.label.english == label) return f.value;
    return "(none)";
}

// The medium is dropped at once; only the failure to open matters. An image that opens gives an
// empty string, so a test that expects an error text fails on it. The same exception can be
// rendered in either language, since the language is chosen after the catch.
std::string openError(Bytes image, std::uint8_t language = kEnglish) {
    try {
        openFloppy(std::move(image));
    } catch (const std::exception& e) {
        return ErrorTextIn(e, language);
    }
    return "";
}

// The worked examples of the sector translation, for each density: logical
// sector -> byte offset in the image.
TEST(FloppyMedium, TranslatesLogicalSectorsWithTheCylinderSkew) {
    struct Case {
        FloppyDensity density;
        std::uint64_t logical;
        std::uint64_t offset;
    };
    // In DD cylinder 0 neighbouring logical sectors lie three apart: L1 is at 1536 / 512 =
    // physical sector 3, and L3 at sector 9, the first of the second side. L18 opens cylinder 1,
    // which starts at physical sector 18, yet 11776 / 512 = 23, a skew of 5. For cylinder 2 the
    // skew is 10, which wraps within the 9 sectors of a track to 1: L40 is the cylinder's L4, at
    // 12 without skew, so it lands on 36 + 13 = 49, byte 25088.
    const Case cases[] = {
        {FloppyDensity::DD, 0, 0},      {FloppyDensity::DD, 1, 1536},  {FloppyDensity::DD, 2, 3072},
        {FloppyDensity::DD, 3, 4608},   {FloppyDensity::DD, 9, 5120},  {FloppyDensity::DD, 18, 11776},
        {FloppyDensity::DD, 40, 25088}, {FloppyDensity::HD, 1, 1024},  {FloppyDensity::HD, 36, 19456},
        {FloppyDensity::ED, 1, 4096},   {FloppyDensity::ED, 10, 2048}, {FloppyDensity::ED, 20, 45056},
    };
    // The other densities skew by two sectors: HD L36 opens cylinder 1 at 19456 / 512 = 38, two
    // past 36, and ED L20 lies at 45056 / 2048 = 22, two past 20. ED offsets count sectors of 2048
    // bytes, not 512.
    for (const Case& c : cases) {
        const Bytes image = FloppyBuilder(c.density).build();
        // ParseFloppyGeometry gets a pointer without a length, so the buffer must already hold the
        // header, as a built image does.
        const FloppyGeometry g = ParseFloppyGeometry(image.data());
        EXPECT_EQ(g.SectorOffset(c.logical), c.offset)
            << "density " << static_cast<int>(c.density) << " L" << c.logical;
    }
}

TEST(FloppyMedium, ReadsEveryDensityFromItsHeader) {
    struct Case {
        FloppyDensity density;
        // The block is the unit of the map, the sector that of the translation. DD and HD join
        // three sectors to a block, while an ED block is a single sector, so code that assumes
        // three fails on the last case.
        std::uint32_t sectorSize, blockSize, sectors;
        const char* name;
    };
    const Case cases[] = {{FloppyDensity::DD, 512, 1536, 1440, "DD"},
                          {FloppyDensity::HD, 512, 1536, 2880, "HD"},
                          {FloppyDensity::ED, 2048, 2048, 1600, "ED"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloppyBuilder b(c.density, "DISK");
        const auto small = b.addFile(b.root(), "boot", "10 PRINT 1\n");
        const auto big = b.addFile(b.root(), FileSpec{.name = "big", .data = patternData(9000, 3)});
        // With its 64-byte header the big file takes 9064 bytes, which is 6 blocks of 1536 or 5 of
        // 2048. Reversing them means that reading in disk order gives wrong data; only following
        // the block numbers in the map gives the pattern back.
        b.reverseBlocks(big);
        const Bytes image = b.build();
        EXPECT_EQ(image.size(), c.sectors * std::uint64_t{c.sectorSize});
        const FloppyGeometry g = ParseFloppyGeometry(image.data());
        EXPECT_EQ(g.sectorSize, c.sectorSize);
        // A map entry takes 3 bytes and the map follows the 96 header bytes. DD has 480 blocks: 96
        // + 1440 = 1536, exactly one block. HD has 960 blocks and needs 2976 bytes, two blocks; ED
        // has 1600 and needs 4896, three blocks of 2048.
        EXPECT_EQ(g.BlockSize(), c.blockSize);
        // The root starts right after the map: block 1, 2 or 3.
        EXPECT_EQ(b.blocks(b.root()).front(), b.layout().mapBlocks());

        auto medium = openFloppy(image);
        EXPECT_EQ(medium->Kind(), MediumKind::Floppy);
        EXPECT_EQ(factOf(*medium, "Density"), c.name);
        // The name comes back with its padding: "DISK" and six spaces make the ten characters of
        // the field.
        EXPECT_EQ(factOf(*medium, "Medium name"), "DISK      ");
        EXPECT_EQ(factOf(*medium, "Sectors"), std::to_string(c.sectors));
        EXPECT_EQ(factOf(*medium, "Sector size (bytes)"), std::to_string(c.sectorSize));
        const auto listed = listMedium(*medium);
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].entry.ref, b.fileNumber(small));
        EXPECT_EQ(readEntry(*medium, listed[0].entry), bytesOf("10 PRINT 1\n"));
        EXPECT_EQ(readEntry(*medium, listed[1].entry), patternData(9000, 3));
        // Ranges across block edges read the same bytes.
        std::vector<std::uint8_t> part(3000);
        // Offsets given to Read count from the data, after the 64-byte file header. For DD the
        // range starts at 1436, which is byte 1500 of the file, and ends before byte 4500, so it
        // touches blocks 0, 1 and 2 and crosses two edges.
        ASSERT_EQ(medium->OpenData(listed[1].entry)->Read(c.blockSize - 100, part.data(), part.size()), part.size());
        const Bytes whole = patternData(9000, 3);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + c.blockSize - 100));
        const CheckReport report = medium->Check({});
        EXPECT_TRUE(report.sound()) << (report.findings.empty() ? "" : FindingLine(report.findings[0], Charset::Ql));
        // The fact counts sectors and the report counts blocks, so the two agree only after
        // dividing by the sectors per block.
        EXPECT_EQ(report.freeClusters, std::stoul(factOf(*medium, "Free sectors")) / g.sectorsPerBlock);
    }
}

TEST(FloppyMedium, ListsLevelTwoDirectoriesWithTheirFullNames) {
    FloppyBuilder b;
    b.addFile(b.root(), "readme", "hi");
    // The vacant slot is not listed but still counts for numbering: "docs" comes second in the
    // listing and yet has number 3. A reader that numbered only the live entries would look up the
    // wrong blocks in the map.
    b.addVacantSlot(b.root(), "deleted_file");
    const auto docs = b.addDir(b.root(), "docs");
    b.addFile(docs, "docs_a", "A");
    const auto sub = b.addDir(docs, "docs_sub");
    b.addDir(sub, "docs_sub_empty");
    const auto leaf = b.addFile(sub, "docs_sub_leaf", "leaf data");
    auto medium = openFloppy(b.build());
    const auto listed = listMedium(*medium);
    std::vector<std::string> paths;
    for (const auto& e : listed) paths.push_back(e.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"readme", "docs", "docs/docs_a", "docs/docs_sub",
                                               "docs/docs_sub/docs_sub_empty", "docs/docs_sub/docs_sub_leaf"}));
    const ListedEntry* l = findListed(listed, "docs/docs_sub/docs_sub_leaf");
    ASSERT_NE(l, nullptr);
    // A file below the root is not numbered by its slot: its number is 0x800 plus its first disk
    // block, while a root entry is numbered by its root slot.
    EXPECT_EQ(l->entry.ref, 0x800u + b.blocks(leaf).front());
    EXPECT_EQ(l->entry.ref, b.fileNumber(leaf));
    EXPECT_EQ(readEntry(*medium, l->entry), bytesOf("leaf data"));
    EXPECT_EQ(findListed(listed, "docs")->entry.ref, 3u);  // its root slot
    EXPECT_TRUE(medium->Check({}).sound());
}

TEST(FloppyMedium, ReadsFilesAtBlockEdges) {
    FloppyBuilder b;
    // For DD, c is 1536. Adding the 64-byte header, the sizes fill 64, 65, 1536, 1537, 1600, 3072
    // and 3073 bytes, so they need 1, 1, 1, 2, 2, 2 and 3 blocks. Each edge is met from both
    // sides.
    const std::uint32_t c = b.layout().blockSize();
    const std::size_t sizes[] = {0, 1, c - 64, c - 63, c, 2 * c - 64, 2 * c - 63};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        b.addFile(b.root(), FileSpec{.name = "f" + std::to_string(i), .data = patternData(sizes[i], 7)});
    }
    // The builder numbers files from 1, with the root before them, so blocks(1) belongs to
    // sizes[0], blocks(3) to sizes[2] and blocks(4) to sizes[3].
    const Bytes image = b.build();
    EXPECT_EQ(b.blocks(1).size(), 1u);  // the empty file has one block
    EXPECT_EQ(b.blocks(3).size(), 1u);  // exactly a block, header included
    EXPECT_EQ(b.blocks(4).size(), 2u);
    auto medium = openFloppy(image);
    const auto listed = listMedium(*medium);
    ASSERT_EQ(listed.size(), std::size(sizes));
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        EXPECT_EQ(readEntry(*medium, listed[i].entry), patternData(sizes[i], 7)) << sizes[i];
        // Size() leaves out the 64 header bytes that the length in the directory entry includes.
        EXPECT_EQ(medium->OpenData(listed[i].entry)->Size(), sizes[i]);
    }
    EXPECT_TRUE(medium->Check({}).sound());
}

TEST(FloppyMedium, TakesTheHeaderFromTheDirectoryNotFromTheFile) {
    FloppyBuilder b;
    const auto exe =
        b.addFile(b.root(), FileSpec{.name = "prog_exe", .data = patternData(100), .type = 1, .dataSpace = 4000});
    // Only the directory's copy of the header is changed; the one in front of the file's data
    // keeps 4000. The two now differ, so the value listed shows which one was used. Bytes 6 to 9
    // of a header hold the data space, big-endian.
    b.patchEntry(exe, [](QdosHeader& h) { putBe32(h.bytes().data() + 6, 8192); });
    auto medium = openFloppy(b.build());
    const auto listed = listMedium(*medium);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].entry.header.dataSpace(), 8192u);
    EXPECT_EQ(listed[0].entry.header.type(), 1);
    EXPECT_EQ(readEntry(*medium, listed[0].entry), patternData(100));
}

// A block the map no longer gives the file (erased: FD and the old low bits,
// the block number left) is never read as the file's data.
TEST(FloppyMedium, AMissingBlockIsAnErrorNamingItAndOtherFilesRead) {
    FloppyBuilder b;
    // 4000 bytes and the header make 4064, so the file needs three blocks (3072 is too little,
    // 4608 enough). Losing the middle one leaves blocks 0 and 2 in place.
    const auto multi = b.addFile(b.root(), FileSpec{.name = "multi", .data = patternData(4000)});
    b.addFile(b.root(), "other", "fine");
    Bytes image = b.build();
    // File 001 has the low bits 1, hence 0xFD1; the last argument keeps the block number 1. Only
    // the map changes: the data is still on the disk, which is why returning it would go unnoticed
    // without this test.
    b.setMapEntry(image, b.blocks(multi)[1], 0xFD1, 1);
    auto medium = openFloppy(image);
    const auto listed = listMedium(*medium);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(thrownText([&] { readEntry(*medium, listed[0].entry); }),
              "QL floppy image: block 1 of file 001 is not in the map");
    EXPECT_EQ(thrownText([&] { medium->OpenData(listed[0].entry)->Check(); }),
              "QL floppy image: block 1 of file 001 is not in the map");
    // The same failure is caught by hand because thrownText gives one text only, and the French
    // one has to be asked for through ErrorTextIn.
    try {
        readEntry(*medium, listed[0].entry);
    } catch (const std::exception& e) {
        EXPECT_EQ(ErrorTextIn(e, kFrench), "image de disquette QL : le bloc 1 du fichier 001 n'est pas dans la carte");
    }
    EXPECT_EQ(readEntry(*medium, listed[1].entry), bytesOf("fine"));
    // The damage shows twice. Map, root, three blocks of "multi" and one of "other" leave 474 of
    // 480 blocks free, 1422 sectors, which the header still says. The erased block makes it 475,
    // or 1425 sectors. The second finding is the hole in the file itself.
    const CheckReport report = medium->Check({});
    std::vector<std::string> lines;
    for (const CheckFinding& f : report.findings) lines.push_back(FindingLine(f, Charset::Ql));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "warning: header: the free sectors field is 1422, the map's free and erased blocks make 1425",
                         "error: multi: the length 4064 needs 3 blocks, and block 1 is not in the map"}));
}

// The common tool's defect: a level-2 directory's second block takes the
// pair (file, 0) again; the lowest-numbered block holds the entries.
TEST(FloppyMedium, ADirectoryBlockClaimedTwiceReadsTheLowestAndIsReported) {
    FloppyBuilder b;
    const auto dir = b.addDir(b.root(), "dir");
    // Seven entries of 64 bytes and the directory's own 64 bytes make 512, far less than a block,
    // so the directory truly has one block and a second claim on block 0 is surplus.
    for (int i = 0; i < 7; ++i) b.addFile(dir, "dir_f" + std::to_string(i), "x");
    Bytes image = b.build();
    // A block above the first free one is sure to hold no file's data and, with blocks given out
    // from the low end, has a higher number than the directory's real block.
    const std::uint32_t extra = b.firstFreeBlock() + 3;
    b.setMapEntry(image, extra, b.fileNumber(dir), 0);
    auto medium = openFloppy(image);
    // The directory and its seven files: the empty block with the higher number must not replace
    // the entries.
    EXPECT_EQ(listMedium(*medium).size(), 8u);
    const CheckReport report = medium->Check({});
    ASSERT_TRUE(hasFinding(report, CheckForm::FloppyClaimedTwiceTool, Severity::Error));
    EXPECT_FALSE(report.sound());
    for (const CheckFinding& f : report.findings) {
        // Other findings may stand beside this one, since taking a block from the free ones also
        // upsets the free sector count, so the loop picks out the form it wants.
        if (f.form != CheckForm::FloppyClaimedTwiceTool) continue;
        EXPECT_EQ(f.place, "dir");
        EXPECT_EQ(FindingText(f, kEnglish), "block 0 of directory 001 is claimed again by the empty disk block " +
                                                std::to_string(extra) +
                                                ", as a common floppy tool writes a directory's 8th entry: block " +
                                                std::to_string(b.blocks(dir)[0]) + " is read");
    }

    // A file's block claimed twice with other data: the lowest is read too.
    FloppyBuilder b2;
    const auto file = b2.addFile(b2.root(), FileSpec{.name = "data", .data = patternData(2000)});
    Bytes image2 = b2.build();
    // The second case differs from the first in two ways: the owner is a file, and the surplus
    // block is not empty. It must then be reported with the general form and not with the one that
    // names the tool's habit.
    const std::uint32_t high = b2.firstFreeBlock() + 1;
    // Any bytes other than the file's own would do. The start of the image is handy, as block 0
    // begins with the header; if the high block were read, the comparison with patternData would
    // fail.
    const Bytes copy(image2.begin() + static_cast<std::ptrdiff_t>(b2.layout().blockOffset(0)),
                     image2.begin() + static_cast<std::ptrdiff_t>(b2.layout().blockOffset(0) + 512));
    std::memcpy(image2.data() + b2.layout().blockOffset(high), copy.data(), copy.size());
    b2.setMapEntry(image2, high, b2.fileNumber(file), 1);
    auto medium2 = openFloppy(image2);
    EXPECT_EQ(readEntry(*medium2, listMedium(*medium2).at(0).entry), patternData(2000));
    EXPECT_TRUE(hasFinding(medium2->Check({}), CheckForm::FloppyClaimedTwice, Severity::Error));
}

// The cut falls between cylinders because the translation scatters logical sectors inside a
// cylinder but never moves them out of it. A cut elsewhere would take away scattered pieces of
// several blocks. The 2000-byte image at the end shows this: it is longer than block 0, yet the
// map's second sector starts at byte 1536 and is cut at 2000.
TEST(FloppyMedium, ATruncatedImageReadsWhatItHoldsAndSaysWhatIsCut) {
    FloppyBuilder b;
    b.addFile(b.root(), "first", "at the start");
    b.addFile(b.root(), FileSpec{.name = "filler", .data = patternData(20000)});
    const auto last = b.addFile(b.root(), FileSpec{.name = "last", .data = patternData(3000)});
    Bytes image = b.build();
    // Cut at the start of the cylinder that holds the last file's first block.
    const FloppyLayout& l = b.layout();
    // With blocks given out in order, the map, the root and "first" take blocks 0 to 2 and
    // "filler" the next 14 (20064 bytes), so "last" starts at block 17. Its first sector is 17 * 3
    // = 51, and 51 / 18 gives cylinder 2. The assertion below guards the test against a change in
    // the builder's order.
    const std::uint32_t cylinder = b.blocks(last)[0] * l.sectorsPerBlock / l.sectorsPerCylinder;
    ASSERT_EQ(cylinder, 2u);
    image.resize(std::size_t{cylinder} * l.sectorsPerCylinder * l.sectorSize);
    auto medium = openFloppy(image);
    const auto listed = listMedium(*medium);
    EXPECT_EQ(readEntry(*medium, listed[0].entry), bytesOf("at the start"));
    EXPECT_EQ(thrownText([&] { readEntry(*medium, listed[2].entry); }),
              "QL floppy image cut short: block 0 of file 003 is disk block " + std::to_string(b.blocks(last)[0]) +
                  ", past the end of the image");
    const CheckReport report = medium->Check({});
    EXPECT_TRUE(hasFinding(report, CheckForm::FloppyImageCut, Severity::Error));
    EXPECT_TRUE(hasFinding(report, CheckForm::BlockPastImage, Severity::Error));

    // Cut inside the map or the header, it does not open.
    EXPECT_EQ(openError(Bytes(image.begin(), image.begin() + 2000)),
              "QL floppy image: the image ends inside the map (block 0)");
    // The header is checked for length before anything in it is used, so the message can state how
    // many of the 96 bytes were there.
    EXPECT_EQ(openError(Bytes(image.begin(), image.begin() + 50)),
              "QL floppy image: the file holds 50 of the 96 bytes of its header");
    EXPECT_EQ(openError(Bytes(image.begin(), image.begin() + 50), kFrench),
              "image de disquette QL : le fichier contient 50 des 96 octets de son en-tête");
}

TEST(FloppyMedium, AWreckedHeaderDoesNotOpen) {
    const Bytes good = FloppyBuilder().build();
    // Each variant starts from a fresh copy of the good image, so one damage does not hide
    // another; only oddGeometry builds on badTable on purpose.
    Bytes noTrack = good;
    setWord(noTrack, 0x1A, 0);
    EXPECT_EQ(openError(noTrack),
              "QL floppy image: damaged header: 0 sectors per track, 18 per cylinder, 80 cylinders, 3 per block");
    // More cylinders than the map has entries for.
    Bytes moreCylinders = good;
    setWord(moreCylinders, 0x1E, 90);
    // 90 cylinders of 18 sectors make 1620 sectors or 540 blocks; at 3 bytes each plus the 96
    // header bytes that is 1716. The usual DD map fills its 1536 bytes exactly, so any further
    // cylinder runs over.
    EXPECT_EQ(openError(moreCylinders),
              "QL floppy image: the map of 540 blocks needs 1716 bytes, its leading blocks hold only 1536");
    // A table that is no permutation: the usual one of the geometry stands in.
    Bytes badTable = good;
    badTable[0x28 + 1] = 0x00;
    auto medium = openFloppy(badTable);
    EXPECT_TRUE(hasFinding(medium->Check({}), CheckForm::FloppyTableReplaced, Severity::Warning));
    // The repeated 0 in the table is still there, but with 8 sectors per track and 16 per cylinder
    // there is no usual table to fall back on, so opening has to fail instead of guessing an
    // order.
    Bytes oddGeometry = badTable;
    setWord(oddGeometry, 0x1A, 8);
    setWord(oddGeometry, 0x1C, 16);
    EXPECT_EQ(openError(oddGeometry),
              "QL floppy image: the header's sector table is not a permutation of a cylinder's sectors");
}

TEST(FloppyMedium, CheckReportsEachKindOfDamage) {
    // One row is one kind of damage. Severity follows the effect: a wrong number word is an error
    // in a level-2 entry, which finds its file through that word, but only a warning in a root
    // entry, which is numbered by its slot.
    struct Case {
        const char* what;
        // The builder is passed along with the image because it knows where things lie:
        // entryOffset(1) is the entry of "a", entryOffset(4) that of "d_x". Within an entry the
        // length is at 0, the name's length at 14, its first character at 16 and the file number
        // at 58.
        std::function<void(FloppyBuilder&, Bytes&)> damage;
        CheckForm form;
        Severity severity;
    };
    // The tree: root "a" (2 blocks), directory "d" with "d_x".
    const Case cases[] = {
        {"free count", [](FloppyBuilder& b, Bytes& i) { b.setHeaderWord(i, 0x14, 3); }, CheckForm::FloppyFreeSectors,
         Severity::Warning},
        {"total sectors", [](FloppyBuilder& b, Bytes& i) { b.setHeaderWord(i, 0x18, 1000); },
         CheckForm::FloppyTotalSectors, Severity::Warning},
        {"lost block", [](FloppyBuilder& b, Bytes& i) { b.setMapEntry(i, b.firstFreeBlock(), 0x123, 0); },
         CheckForm::LostBlocks, Severity::Warning},
        {"block past the length", [](FloppyBuilder& b, Bytes& i) { b.setMapEntry(i, b.firstFreeBlock(), 1, 5); },
         CheckForm::ExtraBlocks, Severity::Warning},
        {"length beyond the blocks", [](FloppyBuilder& b, Bytes& i) { setLong(i, b.entryOffset(1), 64 + 4000); },
         CheckForm::BlockMissing, Severity::Error},
        {"root length", [](FloppyBuilder& b, Bytes& i) { b.setHeaderWord(i, 0x24, 0xC0 + 5); },
         CheckForm::DirectoryLength, Severity::Error},
        {"byte part", [](FloppyBuilder& b, Bytes& i) { b.setHeaderWord(i, 0x24, 600); }, CheckForm::FloppyRootBytePart,
         Severity::Error},
        {"stray map mark", [](FloppyBuilder& b, Bytes& i) { b.setMapEntry(i, b.firstFreeBlock(), 0xF80, 7); },
         CheckForm::FloppyStrayMapMark, Severity::Warning},
        {"unknown number", [](FloppyBuilder& b, Bytes& i) { b.setMapEntry(i, b.firstFreeBlock(), 0xFA0, 0); },
         CheckForm::FloppyUnknownFile, Severity::Warning},
        {"level-2 word", [](FloppyBuilder& b, Bytes& i) { setWord(i, b.entryOffset(4) + 58, 0); },
         CheckForm::FloppyFileNumberWord, Severity::Error},
        {"number twice",
         [](FloppyBuilder& b, Bytes& i) { setWord(i, b.entryOffset(4) + 58, static_cast<std::uint16_t>(2)); },
         CheckForm::FloppyFileNumberTwice, Severity::Error},
        {"stale root word", [](FloppyBuilder& b, Bytes& i) { setWord(i, b.entryOffset(1) + 58, 77); },
         CheckForm::FloppyFileNumberStale, Severity::Warning},
        {"foreign name", [](FloppyBuilder& b, Bytes& i) { i[b.entryOffset(4) + 16] = 'q'; }, CheckForm::NoPrefix,
         Severity::Warning},
        {"no name", [](FloppyBuilder& b, Bytes& i) { setWord(i, b.entryOffset(1) + 14, 0); }, CheckForm::NoName,
         Severity::Error},
        {"short length", [](FloppyBuilder& b, Bytes& i) { setLong(i, b.entryOffset(1), 10); },
         CheckForm::LengthBelowHeader, Severity::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FloppyBuilder b;
        // 2064 bytes with the header take two blocks, so the row that sets the length to 4064 asks
        // for a third block that the map does not have.
        b.addFile(b.root(), FileSpec{.name = "a", .data = patternData(2000)});
        b.addFile(b.root(), "b", "B");
        const auto d = b.addDir(b.root(), "d");
        // The rows above write the number 4 out, so this stops the test if the builder ever
        // numbers the files differently.
        ASSERT_EQ(b.addFile(d, "d_x", "x"), 4);
        Bytes image = b.build();
        // The undamaged image has to be sound first; otherwise a finding might come from the
        // builder and not from the damage.
        ASSERT_TRUE(openFloppy(image)->Check({}).sound());
        c.damage(b, image);
        const CheckReport report = openFloppy(image)->Check({});
        // Damage must not end the check early: it reports and goes on to the end.
        EXPECT_TRUE(report.complete);
        EXPECT_TRUE(hasFinding(report, c.form, c.severity))
            << (report.findings.empty() ? "no finding" : FindingLine(report.findings[0], Charset::Ql));
        for (const CheckFinding& f : report.findings) {
            // Every finding that turns up is rendered, not just the expected one. A "{}" left in
            // the text would mean a placeholder got no value.
            EXPECT_FALSE(FindingText(f, kFrench).empty());
            EXPECT_EQ(FindingText(f, kEnglish).find("{}"), std::string::npos);
        }
    }
}

// Opening the root and listing it reads the header, the map and the root's
// blocks, and nothing of the files.
TEST(FloppyMedium, ListingTheRootReadsOnlyTheMapAndTheRoot) {
    for (const FloppyDensity density : {FloppyDensity::DD, FloppyDensity::ED}) {
        FloppyBuilder b(density);
        // Forty entries of 64 bytes need 2560 bytes, more than one block of either density, so the
        // root has to be followed through the map to its second block.
        for (int i = 0; i < 40; ++i)
            b.addFile(b.root(), FileSpec{.name = "f" + std::to_string(i), .data = patternData(3000)});
        const Bytes image = b.build();
        auto source = std::make_unique<RecordingSource>(image);
        // The medium takes the source over, so this plain pointer is the only way left to the log.
        // It is valid as long as the medium lives.
        RecordingSource* log = source.get();
        auto medium = OpenFloppyMedium(std::move(source));
        auto cursor = medium->OpenDirectory(medium->Root(), nullptr);
        for (std::uint32_t i = 0; i < cursor->Slots(); ++i) cursor->Entry(i);
        cursor->Finish();
        std::set<std::uint64_t> allowed;
        const FloppyLayout& l = b.layout();
        std::vector<std::uint32_t> blocks = b.blocks(b.root());
        for (std::uint32_t m = 0; m < l.mapBlocks(); ++m) blocks.push_back(m);
        for (const std::uint32_t block : blocks)
            for (std::uint32_t s = 0; s < l.sectorsPerBlock; ++s)
                allowed.insert(l.blockOffset(block, s * l.sectorSize));
        std::size_t reads = 0;
        for (const auto& [offset, n] : log->log) {
            // The header and the map's first sector both start at offset 0 and are told apart by
            // length: 0x60 bytes against a whole sector.
            if (offset == 0 && n == 0x60) continue;  // the header
            EXPECT_EQ(allowed.count(offset), 1u) << offset;
            EXPECT_EQ(n, l.sectorSize);
            ++reads;
        }
        // Equal counts mean no sector was fetched twice. DD has one map block and two root blocks
        // of three sectors, 9 reads; ED has three and two blocks of one sector, 5 reads.
        EXPECT_EQ(reads, allowed.size());
    }
}

TEST(FloppyMedium, RecognisesOnlyItsIdentifiers) {
    for (const char* id : {"QL5A", "QL5B"}) {
        // The source holds nothing but the identifier, so recognition may not depend on the rest
        // of the header. "QL5" is shorter than an identifier and must give false instead of an
        // error.
        MemorySource s(bytesOf(id));
        EXPECT_TRUE(IsFloppyImage(s)) << id;
    }
    for (const char* id : {"QL5C", "QLWA", "QL5", ""}) {
        MemorySource s(bytesOf(id));
        EXPECT_FALSE(IsFloppyImage(s)) << id;
    }
}

// The sample DD floppy from a common floppy tool: the tree its README
// describes, every file read to its length, and a sound check.
TEST(FloppyMedium, CrossCheckWithTheToolsDdImage) {
    ONDREL_NEED_SAMPLES(samples);
    const Bytes image = readFile(samples + "/media/dd_nested.img");
    auto medium = openFloppy(image);
    EXPECT_EQ(factOf(*medium, "Density"), "DD");
    const auto listed = listMedium(*medium);
    std::size_t files = 0;
    for (const ListedEntry& e : listed) {
        if (IsDirectoryEntry(e.entry.header)) continue;
        ++files;
        EXPECT_EQ(readEntry(*medium, e.entry).size(), e.entry.header.length() - 64) << e.path;
    }
    EXPECT_EQ(files, 16u);
    for (const char* path : {"emptydir", "docs", "docs/docs_sub", "docs/docs_sub/docs_sub_x"}) {
        const ListedEntry* e = findListed(listed, path);
        ASSERT_NE(e, nullptr) << path;
        EXPECT_TRUE(IsDirectoryEntry(e->entry.header)) << path;
    }
    // Only root entries, those without a slash in the path, are collected. Being a set, it drops
    // repeated sizes, so a count of 1 means that the size occurs, not that it occurs once.
    std::set<std::uint64_t> sizes;
    for (const ListedEntry& e : listed)
        if (e.path.find('/') == std::string::npos) sizes.insert(e.entry.header.length() - 64);
    for (const std::uint64_t size : {0, 1, 1472, 1473, 7780, 150000}) EXPECT_EQ(sizes.count(size), 1u) << size;
    const CheckReport report = medium->Check({});
    // Each finding becomes a failure of its own, so the log names all of them before the final
    // check of sound().
    for (const CheckFinding& f : report.findings) ADD_FAILURE() << FindingLine(f, Charset::Ql);
    EXPECT_TRUE(report.sound());
}

}  // namespace
}  // namespace ondrel::test

namespace ondrel::test {
namespace {

// The demo media ondrel-mkdemo writes open, read and check sound.
TEST(DemoMedia, OpenReadAndCheckSound) {
    // The unary plus turns each lambda into a plain function pointer. Two lambdas have different
    // types, so without it the braced list would have no common element type to loop over.
    for (auto* open : {+[] { return OpenFloppyMedium(std::make_unique<MemorySource>(demoFloppyImage())); },
                       +[] { return OpenMdvMedium(std::make_unique<MemorySource>(demoMdvImage())); }}) {
        auto medium = open();
        const auto listed = listMedium(*medium);
        EXPECT_GE(listed.size(), 6u);
        for (const ListedEntry& e : listed) {
            if (IsDirectoryEntry(e.entry.header)) continue;
            EXPECT_EQ(readEntry(*medium, e.entry).size(), e.entry.header.length() - 64);
        }
        EXPECT_TRUE(medium->Check({}).sound());
    }
}

}  // namespace
}  // namespace ondrel::test

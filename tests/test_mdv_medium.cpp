// The microdrive reader on cartridge images built in code: the directory
// and files through the map (whatever the tape order), checksums, a missing
// block, a block claimed twice, wrong sizes, what listing the root reads;
// then a cross-check against an image made by the emulator's companion tool.
#include <gtest/gtest.h>

#include <set>

#include "container/bilingual_error.h"
#include "container/bytes.h"
#include "container/check_text.h"
#include "container/mdv_medium.h"
#include "tests/support/floppy_builder.h"
#include "tests/support/mdv_builder.h"
#include "tests/support/medium_listing.h"
#include "tests/support/recording_source.h"
#include "tests/support/samples.h"
#include "tests/support/thrown_text.h"

namespace ondrel::test {
namespace {

// The image is taken by value and moved into the source that the medium then owns, so a test that
// passes its own Bytes keeps a copy it can go on altering.
std::unique_ptr<Medium> openMdv(Bytes image) { return OpenMdvMedium(std::make_unique<MemorySource>(std::move(image))); }

// Gives the value of the first fact with this English label. A label that is absent gives
// "(none)", so the comparison in the test fails with a readable value.
std::string factOf(const Medium& medium, std::string_view label) {
    for (const MediumFact& f : medium.Facts())
        if (f.label.english == label) return f.value;
    return "(none)";
}

// Turns findings into text, so that comparing with an empty list prints the unwanted findings
// themselves when a test fails.
std::vector<std::string> findingLines(const CheckReport& report) {
    std::vector<std::string> lines;
    for (const CheckFinding& f : report.findings) lines.push_back(FindingLine(f, Charset::Ql));
    return lines;
}

// Files of 0, 1, 448 (one sector with the header), 449 and 5,000 bytes and
// an executable.
MdvBuilder sevenFiles() {
    // The order of the calls matters: files are numbered from 1 as they are added, and the tests
    // below name them by number. File 1 is f0, 2 is f1, 3 is f448, 5 is f5000 and 6 is prog_exe;
    // number 0 is the directory.
    MdvBuilder b("CART");
    // A file's 64-byte header shares its first sector with the data. So 448 + 64 = 512 just fills
    // one sector, 449 + 64 = 513 needs two, and 5000 + 64 = 5064 needs ten.
    for (const std::size_t size : {0, 1, 448, 449, 5000}) {
        b.addFile(FileSpec{.name = "f" + std::to_string(size), .data = patternData(size, 2)});
    }
    b.addFile(FileSpec{.name = "prog_exe", .data = patternData(2000), .type = 1, .dataSpace = 4096});
    return b;
}

TEST(MdvMedium, ReadsTheDirectoryAndFilesThroughTheMap) {
    // The same files are laid out both ways along the tape. Each expectation below holds for both,
    // so the reader has to go by sector number and not by a slot's position.
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending sectors" : "ascending sectors");
        MdvBuilder b = sevenFiles();
        if (descending) b.descendingSectors();
        auto medium = openMdv(b.build());
        EXPECT_EQ(medium->Kind(), MediumKind::Microdrive);
        // The name comes back as the medium stores it, padded with spaces to ten characters.
        EXPECT_EQ(factOf(*medium, "Medium name"), "CART      ");
        EXPECT_EQ(factOf(*medium, "Good sectors"), "255");
        // 1 map + 1 directory + 1 + 1 + 1 + 2 + 10 + 5 sectors used.
        EXPECT_EQ(factOf(*medium, "Free sectors"), std::to_string(254 - 1 - 20));
        const auto listed = listMedium(*medium);
        ASSERT_EQ(listed.size(), 6u);
        // Repeats the sizes of sevenFiles() in the same order, since listed[i] is compared with
        // sizes[i] and its ref with i + 1.
        const std::size_t sizes[] = {0, 1, 448, 449, 5000};
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(listed[i].path, "f" + std::to_string(sizes[i]));
            EXPECT_EQ(listed[i].entry.ref, i + 1);
            EXPECT_EQ(readEntry(*medium, listed[i].entry), patternData(sizes[i], 2));
        }
        EXPECT_EQ(listed[5].entry.header.type(), 1);
        EXPECT_EQ(listed[5].entry.header.dataSpace(), 4096u);
        EXPECT_EQ(readEntry(*medium, listed[5].entry), patternData(2000));
        const CheckReport report = medium->Check({});
        // Comes before sound() so that a failure shows which findings were made, not just that
        // there were some.
        EXPECT_EQ(findingLines(report), std::vector<std::string>{});
        EXPECT_TRUE(report.sound());
        // The check counts free sectors by itself and must reach the figure of the "Free sectors"
        // fact: 254 - 1 - 20 = 233.
        EXPECT_EQ(report.freeClusters, 233u);
    }
}

// The companion tool's defect with more than 7 files: the directory's
// second sector is the first file's block 0, whose only copy is gone.
TEST(MdvMedium, AMissingBlockIsListedAndOnlyThatFileFailsToRead) {
    // Eight files are the fewest that push the directory into a second sector: its own 64-byte
    // header and eight entries take 9 * 64 = 576 bytes, while seven files would fill exactly 512.
    MdvBuilder b;
    for (int i = 1; i <= 8; ++i) b.addFile("file" + std::to_string(i), std::string(100, static_cast<char>('a' + i)));
    Bytes image = b.build();
    // Both places are asked of the builder, which knows the layout as built. The edits below
    // change only the image, so these numbers stay good for finding the original sectors.
    const std::uint32_t dirSecond = b.sectorOf(0, 1);
    const std::uint32_t firstFile = b.sectorOf(1, 0);
    // Directory block 1 moves into file 1's sector; its own sector falls vacant.
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(mdvDataOffset(b.slotOf(dirSecond))), 512,
                image.begin() + static_cast<std::ptrdiff_t>(mdvDataOffset(b.slotOf(firstFile))));
    // The checksums are made right again for the moved block, so that the missing block is the
    // damage under test and not a bad sum.
    fixMdvChecksums(image, b.slotOf(firstFile));
    setMdvMapEntry(image, b.slotOf(0), firstFile, 0x00, 1);
    // File 0xFD in a map entry marks the sector vacant; without this the old sector would still
    // claim directory block 1 as well.
    setMdvMapEntry(image, b.slotOf(0), dirSecond, 0xFD, 0);
    auto medium = openMdv(image);
    // All eight names must still be listed: the eighth entry lies in directory block 1, which the
    // map now places in another sector.
    const auto listed = listMedium(*medium);
    ASSERT_EQ(listed.size(), 8u);
    EXPECT_EQ(thrownText([&] { readEntry(*medium, listed[0].entry); }),
              "microdrive image: block 0 of file 1 is missing: no sector holds it");
    // The same damage must show when the data is only checked and not read, and the caught error
    // must also give its French text.
    try {
        medium->OpenData(listed[0].entry)->Check();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(ErrorTextIn(e, kFrench),
                  "image de microdrive : le bloc 0 du fichier 1 manque : aucun secteur ne le contient");
    }
    // File number n was filled with the letter 'a' + n, and listed[i] is file i + 1, hence the
    // extra 1: listed[1] is file2, made of 'c'.
    for (std::size_t i = 1; i < 8; ++i) {
        EXPECT_EQ(readEntry(*medium, listed[i].entry), bytesOf(std::string(100, static_cast<char>('a' + i + 1))));
    }
    // The length counts the header: 100 + 64 = 164 bytes, which fit in one block of 512, so block
    // 0 is the only one the check can miss.
    const auto lines = findingLines(medium->Check({}));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "error: file1: the length 164 needs 1 block, and block 0 is not in the map"),
              lines.end())
        << ::testing::PrintToString(lines);
}

TEST(MdvMedium, BadChecksumsAreFindingsAndTheDataStillReads) {
    MdvBuilder b = sevenFiles();
    Bytes image = b.build();
    // File 2 is f1, whose single data byte stands right after the 64-byte header in block 0.
    const std::uint32_t slot = b.slotOf(b.sectorOf(2, 0));
    image[mdvDataOffset(slot) + 64] ^= 0xFF;  // the file's one data byte
    // Sector 200 belongs to no file here, so a bad header sum on its slot is expected as a
    // warning, where the bad data sum of f1 is an error.
    const std::uint32_t vacant = b.slotOf(200);
    image[mdvSlotOffset(vacant) + mdv_slot::kHeaderChecksum] ^= 1;
    auto medium = openMdv(image);
    const auto listed = listMedium(*medium);
    // The altered byte must come back as it stands: a wrong checksum is left to Check() to report
    // and does not stop a read.
    EXPECT_EQ(readEntry(*medium, listed[1].entry), Bytes{static_cast<std::uint8_t>(patternData(1, 2)[0] ^ 0xFF)});
    const CheckReport report = medium->Check({});
    EXPECT_TRUE(hasFinding(report, CheckForm::MdvDataChecksum, Severity::Error));
    EXPECT_TRUE(hasFinding(report, CheckForm::MdvHeaderChecksum, Severity::Warning));
    // The loop alone would pass with no such finding; the hasFinding() calls above make sure there
    // is one. Here its place must be the file's path, not a sector number.
    for (const CheckFinding& f : report.findings) {
        if (f.form == CheckForm::MdvDataChecksum) {
            EXPECT_EQ(f.place, "f1");
            EXPECT_TRUE(f.placeIsPath);
        }
    }
}

TEST(MdvMedium, CheckReportsEachKindOfDamage) {
    struct Case {
        const char* what;
        // Gets the builder to find where a block lies and the image to change it there.
        std::function<void(const MdvBuilder&, Bytes&)> damage;
        CheckForm form;
        Severity severity;
    };
    // The first three cases give vacant sector 100 to a file. File 5 already has a block 0, so
    // that one is claimed twice; no file 40 is in the directory, so its block is lost; file 1 is
    // empty and needs only block 0, so its block 3 is extra. Clearing byte 12 of a slot is a
    // warning when its sector is vacant, but an error when the sector holds block 2 of f5000.
    const Case cases[] = {
        {"block claimed twice", [](const MdvBuilder& b, Bytes& i) { setMdvMapEntry(i, b.slotOf(0), 100, 5, 0); },
         CheckForm::MdvClaimedTwice, Severity::Error},
        {"lost block", [](const MdvBuilder& b, Bytes& i) { setMdvMapEntry(i, b.slotOf(0), 100, 40, 0); },
         CheckForm::LostBlocks, Severity::Warning},
        {"extra block", [](const MdvBuilder& b, Bytes& i) { setMdvMapEntry(i, b.slotOf(0), 100, 1, 3); },
         CheckForm::ExtraBlocks, Severity::Warning},
        {"stale block header",
         [](const MdvBuilder& b, Bytes& i) {
             // The map says this sector holds block 1 of f5000 while the sector's own block header
             // now says 7.
             i[mdvSlotOffset(b.slotOf(b.sectorOf(5, 1))) + mdv_slot::kBlock] = 7;
             fixMdvChecksums(i, b.slotOf(b.sectorOf(5, 1)));
         },
         CheckForm::MdvBlockHeader, Severity::Warning},
        {"sector twice",
         [](const MdvBuilder& b, Bytes& i) {
             // The slot of vacant sector 200 now calls itself sector 3, so two slots carry the
             // same number.
             i[mdvSlotOffset(b.slotOf(200)) + mdv_slot::kSectorNumber] = 3;
             fixMdvChecksums(i, b.slotOf(200));
         },
         CheckForm::MdvSectorTwice, Severity::Error},
        {"unformatted slot", [](const MdvBuilder& b, Bytes& i) { i[mdvSlotOffset(b.slotOf(200)) + 12] = 0; },
         CheckForm::MdvSlotUnformatted, Severity::Warning},
        {"absent sector", [](const MdvBuilder& b, Bytes& i) { i[mdvSlotOffset(b.slotOf(b.sectorOf(5, 2))) + 12] = 0; },
         CheckForm::MdvSectorAbsent, Severity::Error},
        {"stale copy",
         [](const MdvBuilder& b, Bytes& i) {
             // Byte 16 is inside the copy of the header that begins the file's data: it is the
             // first letter of the name, so the copy says "X448" where the directory says "f448".
             i[mdvDataOffset(b.slotOf(b.sectorOf(3, 0))) + 16] = 'X';
             fixMdvChecksums(i, b.slotOf(b.sectorOf(3, 0)));
         },
         CheckForm::MdvStaleCopy, Severity::Warning},
        {"bad directory length",
         [](const MdvBuilder& b, Bytes& i) {
             // The directory's length is the long at its start. Its own header and six entries
             // make 64 * 7 = 448; with 3 more it is no longer a multiple of 64.
             setLong(i, mdvDataOffset(b.slotOf(b.sectorOf(0, 0))), 64 * 7 + 3);
             fixMdvChecksums(i, b.slotOf(b.sectorOf(0, 0)));
         },
         CheckForm::DirectoryLength, Severity::Error},
        {"broken slot",
         [](const MdvBuilder& b, Bytes& i) {
             // The first 64 bytes are the directory's own header, so this is the name length word
             // of the first entry; 50 is beyond the 36 characters a name can have.
             setWord(i, mdvDataOffset(b.slotOf(b.sectorOf(0, 0))) + 64 + 14, 50);
             fixMdvChecksums(i, b.slotOf(b.sectorOf(0, 0)));
         },
         CheckForm::NameTooLong, Severity::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built afresh for each case, so that one damage never adds to the next.
        MdvBuilder b = sevenFiles();
        Bytes image = b.build();
        c.damage(b, image);
        const CheckReport report = openMdv(image)->Check({});
        // None of these damages may stop the check halfway; it has to reach the end and report.
        // Other findings may come along with the expected one, which is why only its presence is
        // tested.
        EXPECT_TRUE(report.complete);
        EXPECT_TRUE(hasFinding(report, c.form, c.severity)) << ::testing::PrintToString(findingLines(report));
        // A "{}" left in the text would mean that a finding was given fewer values than its
        // wording takes, in either language.
        for (const CheckFinding& f : report.findings) {
            EXPECT_EQ(FindingText(f, kFrench).find("{}"), std::string::npos);
            EXPECT_EQ(FindingText(f, kEnglish).find("{}"), std::string::npos);
        }
    }
}

TEST(MdvMedium, OnlyTheCartridgeSizeWithAUsableMapOpens) {
    const Bytes good = sevenFiles().build();
    // Gives the text of the error met on opening, or an empty string if the image opens, which
    // then fails the comparison with the expected message.
    auto error = [](Bytes image, std::uint8_t language = kEnglish) {
        try {
            openMdv(std::move(image));
        } catch (const std::exception& e) {
            return ErrorTextIn(e, language);
        }
        return std::string();
    };
    EXPECT_EQ(error(Bytes(good.begin(), good.end() - 1)),
              "microdrive image: the file holds 174929 bytes, cut short of the 174930 of a cartridge image");
    EXPECT_EQ(error(Bytes(good.begin(), good.end() - 1), kFrench),
              "image de microdrive : le fichier contient 174929 octets, moins que les 174930 d'une cartouche");
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_EQ(error(longer), "microdrive image: the file holds 174931 bytes, not the 174930 of a cartridge image");
    Bytes noMap = good;
    // Entry 0 of the map describes the map's own sector. Marking it 0xFD, which is the 253 of the
    // message, means that sector 0 no longer says it is a map.
    setMdvMapEntry(noMap, 0, 0, 0xFD, 0);
    EXPECT_EQ(error(noMap), "microdrive image: sector 0 is not a map (its entry 0 is 253/0)");
    Bytes noSectorZero = good;
    // No slot offset is added because the first slot of this image is the one that holds sector 0.
    noSectorZero[mdv_slot::kHeaderFlag] = 0;
    EXPECT_EQ(error(noSectorZero), "microdrive image: no slot holds sector 0, the map");

    // Recognition: the preamble of the first two slots, whatever the size.
    MemorySource cut(Bytes(good.begin(), good.begin() + 1000));
    EXPECT_TRUE(IsMdvImage(cut));
    // The right size alone must not be enough to be taken for a cartridge.
    MemorySource zeros(Bytes(kMdvImageSize, 0));
    EXPECT_FALSE(IsMdvImage(zeros));
}

// Listing the root reads the sector headers of the slots it uses, the map
// and the directory; no file's data and no scan of the tape.
TEST(MdvMedium, ListingTheRootReadsOnlyTheMapAndTheDirectory) {
    MdvBuilder b = sevenFiles();
    auto source = std::make_unique<RecordingSource>(b.build());
    // Kept before the source is moved away; the pointer stays good as long as the medium, which
    // owns the source, is alive.
    RecordingSource* log = source.get();
    auto medium = OpenMdvMedium(std::move(source));
    auto cursor = medium->OpenDirectory(medium->Root(), nullptr);
    // The entries are thrown away: only the reads they cause matter here.
    for (std::uint32_t i = 0; i < cursor->Slots(); ++i) cursor->Entry(i);
    cursor->Finish();
    std::set<std::uint32_t> slots;
    for (const auto& [offset, n] : log->log) {
        // Leaves out the 13-byte reads at the start of the first two slots, which would otherwise
        // count as slots the listing used.
        if (offset < kMdvSlotSize + 13 && n == 13) continue;  // recognition
        slots.insert(static_cast<std::uint32_t>(offset / kMdvSlotSize));
    }
    EXPECT_EQ(slots, (std::set<std::uint32_t>{b.slotOf(0), b.slotOf(b.sectorOf(0, 0))}));
    // This bound counts every read since the medium was opened, recognition included.
    EXPECT_LE(log->readCount(), 8u);
}

// The sample cartridge from the companion tool: the seven files its README
// names, read to their lengths, every checksum right.
TEST(MdvMedium, CrossCheckWithTheToolsImage) {
    ONDREL_NEED_SAMPLES(samples);
    auto medium = openMdv(readFile(samples + "/media/mdv_clean.mdv"));
    EXPECT_EQ(factOf(*medium, "Good sectors"), "255");
    EXPECT_EQ(factOf(*medium, "Free sectors"), "227");
    const auto listed = listMedium(*medium);
    ASSERT_EQ(listed.size(), 7u);
    std::set<std::pair<std::string, std::uint32_t>> files;
    for (const ListedEntry& e : listed) {
        const auto data = readEntry(*medium, e.entry);
        // The length in the header includes the 64 bytes of the header itself.
        EXPECT_EQ(data.size(), e.entry.header.length() - 64) << e.path;
        // The seventh file has a name of 36 characters or more and is kept out of the set; the
        // count above and the length test still cover it.
        if (e.path.size() < 36) files.insert({e.path, static_cast<std::uint32_t>(data.size())});
    }
    EXPECT_EQ(files, (std::set<std::pair<std::string, std::uint32_t>>{{"empty.dat", 0},
                                                                      {"one.txt", 1},
                                                                      {"fill448.bin", 448},
                                                                      {"fill449.bin", 449},
                                                                      {"multi.bin", 5000},
                                                                      {"prog_exe", 2000}}));
    const ListedEntry* exe = findListed(listed, "prog_exe");
    ASSERT_NE(exe, nullptr);
    EXPECT_EQ(exe->entry.header.dataSpace(), 4096u);
    const CheckReport report = medium->Check({});
    EXPECT_EQ(findingLines(report), std::vector<std::string>{});
    EXPECT_TRUE(report.sound());
}

}  // namespace
}  // namespace ondrel::test

namespace ondrel::test {
namespace {

// Both media are recognised by their content through the medium table,
// opened and checked; a damaged one still bids and says what is wrong.
TEST(BlockMediaBidders, OpenMediumAndCheckMediumFindBothMedia) {
    FloppyBuilder floppy;
    floppy.addFile(floppy.root(), "a", "A");
    MdvBuilder mdv;
    mdv.addFile("a", "A");
    struct Case {
        Bytes image;
        MediumKind kind;
    };
    // Each image is tried whole and then cut, and the kind must be found from the content both
    // times.
    for (const Case& c : {Case{floppy.build(), MediumKind::Floppy}, Case{mdv.build(), MediumKind::Microdrive}}) {
        EXPECT_EQ(OpenMedium(std::make_unique<MemorySource>(c.image))->Kind(), c.kind);
        MemorySource source(c.image);
        const MediumCheck checked = CheckMedium(source);
        EXPECT_EQ(checked.kind, c.kind);
        EXPECT_TRUE(checked.report.sound());
        // 80 bytes are enough to recognise either medium, but too few to read it.
        const Bytes cut(c.image.begin(), c.image.begin() + 80);
        MemorySource cutSource(cut);
        const MediumCheck cutCheck = CheckMedium(cutSource);
        EXPECT_EQ(cutCheck.kind, c.kind);
        EXPECT_FALSE(cutCheck.report.complete);
        ASSERT_EQ(cutCheck.report.findings.size(), 1u);
        // CheckMedium puts the trouble in its report where OpenMedium throws; both must use the
        // same words, the thrown text having the medium's name in front.
        EXPECT_EQ(thrownText([&] { OpenMedium(std::make_unique<MemorySource>(cut)); }),
                  (c.kind == MediumKind::Floppy ? "QL floppy image: " : "microdrive image: ") +
                      FindingText(cutCheck.report.findings[0], kEnglish));
    }
}

}  // namespace
}  // namespace ondrel::test

// ondrel-cli on QL floppy and microdrive images built in code: the commands
// that work on a container (ls, cat, info, check, extract -R, zip) work on
// both media, and damage says what it is.
#include <gtest/gtest.h>

#include <zip.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "tests/support/cli_run.h"
#include "tests/support/floppy_builder.h"
#include "tests/support/image_builder.h"
#include "tests/support/mdv_builder.h"

namespace ondrel::test {
namespace {

// Runs the container commands on a floppy and a microdrive image made in memory, mostly through
// one loop body that picks the image and the expected text by a flag. Both images hold the same
// boot file and the same 5000 patterned bytes; the floppy keeps the latter two directories down,
// and bigPath gives its path on either medium. The damage tests alter or cut the built bytes, then
// check the status, the message and what can still be read.
Bytes floppyImage() {
    FloppyBuilder b(FloppyDensity::DD, "MYDISK");
    b.addFile(b.root(), "boot", "10 PRINT 1\n");
    const auto docs = b.addDir(b.root(), "docs");
    const auto sub = b.addDir(docs, "docs_sub");
    b.addFile(sub, FileSpec{.name = "docs_sub_big", .data = patternData(5000, 4)});
    return b.build();
}

// A microdrive has no subdirectories, so both files sit at the top. The order counts: boot is file
// 1 and big_bin file 2, and ls lists them in that order.
Bytes mdvImage() {
    MdvBuilder b("CART");
    b.addFile("boot", "10 PRINT 1\n");
    b.addFile(FileSpec{.name = "big_bin", .data = patternData(5000, 4)});
    return b.build();
}

std::string bigPath(bool floppy) { return floppy ? "docs/docs_sub/docs_sub_big" : "big_bin"; }

TEST(CliMedia, ListsCatsAndChecksBothMedia) {
    for (const bool floppy : {true, false}) {
        SCOPED_TRACE(floppy ? "floppy" : "microdrive");
        TempImage image(floppy ? floppyImage() : mdvImage());
        const CliResult ls = runCli({"ls", "-R", image.path()});
        EXPECT_EQ(ls.status, 0) << ls.err;
        EXPECT_EQ(ls.out, floppy ? "boot\ndocs\ndocs/docs_sub\ndocs/docs_sub/docs_sub_big\n" : "boot\nbig_bin\n");
        const CliResult json = runCli({"ls", "--json", image.path()});
        EXPECT_NE(json.out.find(floppy ? "\"medium\": \"floppy\"" : "\"medium\": \"microdrive\""), std::string::npos);
        const CliResult cat = runCli({"cat", image.path(), bigPath(floppy)});
        EXPECT_EQ(cat.status, 0) << cat.err;
        // The temporary from patternData lives until the end of the full expression, long enough
        // for the string to copy its bytes.
        EXPECT_EQ(cat.out, std::string(reinterpret_cast<const char*>(patternData(5000, 4).data()), 5000));
        const CliResult check = runCli({"check", image.path()});
        EXPECT_EQ(check.status, 0) << check.out;
        // rfind with position 0 tests the start of the report only, so the counts of warnings and
        // notes after it stay free.
        EXPECT_EQ(
            check.out.rfind(floppy ? "medium: floppy\nsound: 0 errors" : "medium: microdrive\nsound: 0 errors", 0), 0u)
            << check.out;
        // The JSON is one document, the medium in a key of its own.
        const CliResult checkJson = runCli({"check", "--json", image.path()});
        EXPECT_EQ(checkJson.status, 0) << checkJson.err;
        // The false turns exceptions off: bad JSON gives a discarded value, and the assertion
        // below can then print the raw output.
        const auto parsed = nlohmann::json::parse(checkJson.out, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << checkJson.out;
        EXPECT_EQ(parsed["medium"], floppy ? "floppy" : "microdrive");
        EXPECT_EQ(parsed["sound"], true);
    }
}

TEST(CliMedia, InfoGivesWhatTheHeaderHolds) {
    TempImage floppy(floppyImage());
    const CliResult f = runCli({"info", floppy.path()});
    EXPECT_EQ(f.status, 0) << f.err;
    // 1440 - 1413 leaves 27 sectors in use, nine blocks of three: four for the big file and one
    // each for boot, docs, docs_sub, the root and the map. The medium name is padded to 10
    // characters.
    EXPECT_NE(f.out.find("Information on the floppy image\n"
                         "Medium name: MYDISK    \n"
                         "Density: DD\n"
                         "\n"
                         "Sectors: 1440\n"
                         "Free sectors: 1413\n"
                         "Good sectors: 1440\n"),
              std::string::npos)
        << f.out;
    TempImage mdv(mdvImage());
    const CliResult m = runCli({"info", "--lang", "fr", mdv.path()});
    // 255 - 242 leaves 13 sectors in use: ten for big_bin, whose 5064 bytes with header need that
    // many of 512, and one each for boot, the directory and the map.
    EXPECT_NE(m.out.find("Données sur l'image de microdrive\n"
                         "Nom du support: CART      \n"
                         "Secteurs en bon état: 255\n"
                         "Secteurs libres: 242\n"),
              std::string::npos)
        << m.out;
}

// A file whose block is gone: listed, its extraction fails naming the
// block, every other file is extracted, the check says which.
TEST(CliMedia, AMissingBlockFailsOnlyItsFile) {
    for (const bool floppy : {true, false}) {
        SCOPED_TRACE(floppy ? "floppy" : "microdrive");
        Bytes bytes;
        std::string expected;
        if (floppy) {
            FloppyBuilder b;
            b.addFile(b.root(), "boot", "10 PRINT 1\n");
            const auto docs = b.addDir(b.root(), "docs");
            const auto sub = b.addDir(docs, "docs_sub");
            const auto big = b.addFile(sub, FileSpec{.name = "docs_sub_big", .data = patternData(5000, 4)});
            bytes = b.build();
            // Blocks count from 0, so this is the third of the file's four. The map is altered
            // after the build, which leaves the directory entry intact: ls still succeeds, and
            // only reading the file fails.
            b.setMapEntry(bytes, b.blocks(big)[2], 0xFDF, 0xFFF);
            char file[8];
            // The floppy message gives the file number as three hexadecimal digits, so it is
            // formatted the same way here; the microdrive message has a plain decimal 2.
            std::snprintf(file, sizeof file, "%03X", b.fileNumber(big));
            expected = std::string("ondrel-cli: docs/docs_sub/docs_sub_big: QL floppy image: block 2 of file ") + file +
                       " is not in the map\n";
        } else {
            MdvBuilder b;
            b.addFile("boot", "10 PRINT 1\n");
            b.addFile(FileSpec{.name = "big_bin", .data = patternData(5000, 4)});
            bytes = b.build();
            setMdvMapEntry(bytes, b.slotOf(0), b.sectorOf(2, 2), 0xFD, 0);
            expected = "ondrel-cli: big_bin: microdrive image: block 2 of file 2 is missing: no sector holds it\n";
        }
        TempImage image(bytes);
        EXPECT_EQ(runCli({"ls", "-R", image.path()}).status, 0);
        const std::string out = image.file("out");
        const CliResult extract = runCli({"extract", "-R", image.path(), "/", out});
        EXPECT_EQ(extract.status, 1);
        EXPECT_EQ(extract.err, expected);
        // The failure on the big file gives status 1 but must not stop the walk: boot is still
        // written, with its exact contents.
        EXPECT_EQ(readFile(out + "/boot"), bytesOf("10 PRINT 1\n"));
        const CliResult check = runCli({"check", image.path()});
        EXPECT_EQ(check.status, 1);
        // The 5064 bytes take 4 blocks of 1536 on the floppy but 10 of 512 on the microdrive,
        // while the missing block is number 2 on both.
        EXPECT_NE(check.out.find("error: " + bigPath(floppy) + ": the length 5064 needs " +
                                 (floppy ? "4 blocks" : "10 blocks") + ", and block 2 is not in the map"),
                  std::string::npos)
            << check.out;
    }
}

TEST(CliMedia, ZipsBothMedia) {
    for (const bool floppy : {true, false}) {
        TempImage image(floppy ? floppyImage() : mdvImage());
        const std::string archive = image.file("out.zip");
        const CliResult zip = runCli({"zip", image.path(), archive});
        EXPECT_EQ(zip.status, 0) << zip.err;
        int error = 0;
        zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &error);
        ASSERT_NE(z, nullptr);
        zip_stat_t st;
        ASSERT_EQ(zip_stat(z, bigPath(floppy).c_str(), 0, &st), 0) << bigPath(floppy);
        // The archive holds the data alone, under the path ls shows: 5000 bytes, without the 64 of
        // the header.
        EXPECT_EQ(st.size, 5000u);
        zip_close(z);
    }
}

TEST(CliMedia, ADamagedMediumSaysWhatItIs) {
    const Bytes floppy = floppyImage();
    // Sixty bytes keep enough of the start for the image to be taken as a floppy, so the error
    // speaks of its header and not of an unknown format.
    TempImage cutFloppy(Bytes(floppy.begin(), floppy.begin() + 60));
    const CliResult f = runCli({"ls", cutFloppy.path()});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "ondrel-cli: QL floppy image: the file holds 60 of the 96 bytes of its header\n");
    const Bytes mdv = mdvImage();
    TempImage cutMdv(Bytes(mdv.begin(), mdv.begin() + 100000));
    const CliResult m = runCli({"check", cutMdv.path()});
    // check returns 2 when it has to stop at the header, and 1 when it runs through and finds
    // errors, as with the missing block above. The report still goes to standard output.
    EXPECT_EQ(m.status, 2);
    EXPECT_EQ(m.out,
              "medium: microdrive\n"
              "error: image file: the file holds 100000 bytes, cut short of the 174930 of a cartridge image\n"
              "not sound: 1 error, 0 warnings, 0 notes; the check stopped at the header\n");
    // A file that matches neither medium falls back to the message for containers.
    TempImage neither(Bytes(1000, 0));
    EXPECT_EQ(runCli({"ls", neither.path()}).err, "ondrel-cli: Not a QXL.WIN-formatted file !\n");
}

}  // namespace
}  // namespace ondrel::test

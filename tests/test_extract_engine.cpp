// The extraction engine, the Q-emuLator header and qlay.dir, on real files
// in a temporary folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "browser/messages.h"
#include "container/bytes.h"
#include "container/error.h"
#include "extraction/export_file.h"
#include "extraction/qemul_header.h"
#include "extraction/qlay_directory.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"
#include "tests/support/samples.h"
#include "tests/support/thrown_text.h"

using namespace ondrel;
using namespace ondrel::test;
namespace fs = std::filesystem;

namespace {

// Fills a header big-endian, field by field. The length at offset 0 counts the 64 header bytes
// too, so a dataLength of 3 is stored as 67. Name, dates and the number 77 are set in every
// header, so tests can see them carried into qlay.dir and see that they alone call for no
// Q-emuLator header.
QdosHeader makeHeader(std::size_t dataLength, std::uint8_t type = 0, std::uint32_t dataSpace = 0,
                      std::uint32_t extraInfo = 0, std::uint8_t access = 0) {
    QdosHeader h;
    std::uint8_t* p = h.bytes().data();
    putBe32(p, static_cast<std::uint32_t>(dataLength + 64));
    p[4] = access;
    p[5] = type;
    putBe32(p + 6, dataSpace);
    putBe32(p + 10, extraInfo);
    // Must match the eight bytes copied to offset 16, which are stored without a terminating zero.
    putBe16(p + 14, 8);
    std::memcpy(p + 16, "QLname_x", 8);
    putBe32(p + 52, 0x7C17DF49);
    putBe16(p + 56, 2);
    putBe16(p + 58, 77);
    putBe32(p + 60, 0x01020304);
    return h;
}

// Gives each test its own empty folder, so the qlay.dir one test builds can't reach another.
class ExtractEngineTest : public ::testing::Test {
protected:
    // The trailing slash lets path() simply append a name, and it is the form SplitTargetPath
    // returns for a folder.
    void SetUp() override { dir_ = makeTempDir("export") + "/"; }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return dir_ + name; }
    // Lists folders as well as files, but does not go into them. A directory placed in the way of
    // an export therefore shows up in the set.
    std::set<std::string> files() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename().string());
        return out;
    }
    // Exports with option value and the data, and returns the raised text
    // ("" when nothing was raised).
    std::string exportAs(int value, const std::string& name, const QdosHeader& header, const Bytes& data,
                         const std::string& extension = "QEM") {
        // ExportFile gets a bare pointer, so the data length comes from the header alone. Callers
        // must build the header with the size of the data they pass.
        ExtractOptions options;
        options.SetValue(value);
        options.SetQEmulExtension(extension);
        return thrownText([&] { ExportFile(options, path(name), header, data.data()); });
    }
    // Reads qlay.dir afresh on each call, so it shows what is on disk after the last export.
    // Record i starts at byte 64 * i, for example 128 for record 2, and must lie within the file.
    QdosHeader record(std::int32_t i) const {
        const Bytes q = readFile(path("qlay.dir"));
        return QdosHeader(q.data() + 64 * i);
    }

    std::string dir_;
    // The expected texts come from message(), which is fixed to English, so the language has to be
    // set before the test body runs.
    LanguageScope english_{kEnglish};
};

// Builds the text of a failure tied to a file: message n, a colon and a space, then the full path
// as it was given to the export.
std::string message(std::uint8_t n, const std::string& file) { return MessageText(kEnglish, n) + ": " + file; }

Bytes cat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// A qlay.dir of records made elsewhere: names[i] empty is a free record.
Bytes qlayDirOf(const std::vector<std::string>& names) {
    Bytes out;
    for (const std::string& name : names) {
        // A default header, left as it is, serves as the free record. Every name adds 64 bytes, so
        // its position in names is also its record index.
        QdosHeader r;
        if (!name.empty()) r = QLayRecord(makeHeader(10), name);
        out.insert(out.end(), r.bytes().begin(), r.bytes().end());
    }
    return out;
}

}  // namespace

// Pins the header byte for byte. Data space 1024 is big-endian and shows as 00 00 04 00 near the
// end.
TEST(QEmulHeader, ExecutableHeaderIsThe30BytesQEmulatorReads) {
    const QdosHeader exe = makeHeader(100, 1, 1024, 0);
    ASSERT_TRUE(NeedsQEmulHeader(exe));
    const auto bytes = QEmulHeaderBytes(exe);
    const Bytes expected = {0x5D, 0x21, 0x51, 0x44, 0x4F, 0x53, 0x20, 0x46, 0x69, 0x6C, 0x65, 0x20, 0x48, 0x65, 0x61,
                            0x64, 0x65, 0x72, 0x00, 0x0F, 0x00, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
}

// Sets one byte at a time in an otherwise plain header. Offsets 9, 10 and 13 lie at the edges of
// the four-byte fields, so a check that reads just part of a field fails here.
TEST(QEmulHeader, NeededWhenAnyOfAccessTypeDataSpaceOrExtraIsSet) {
    struct Case {
        const char* what;
        std::size_t offset;  // the one non-zero byte, 0 for none
        bool needed;
    };
    const std::vector<Case> cases = {
        {"plain data with dates, version and name", 0, false},
        {"access", 4, true},
        {"type", 5, true},
        {"low byte of data space", 9, true},
        {"high byte of extra", 10, true},
        {"low byte of extra", 13, true},
    };
    for (const Case& c : cases) {
        QdosHeader h = makeHeader(5);
        // Offset 0 can stand for no change because it belongs to the length, which is not one of
        // the fields under test.
        if (c.offset != 0) h.bytes()[c.offset] = 0x80;
        EXPECT_EQ(NeedsQEmulHeader(h), c.needed) << c.what;
    }
    EXPECT_TRUE(NeedsQEmulHeader(makeHeader(64, 255)));
}

// Splits each sample after its 30-byte header, exports the payload with the same type, data space
// and extra info, and expects the sample back byte for byte. Option value 4 with a header that is
// needed writes the .QEM file alone.
TEST_F(ExtractEngineTest, QEmulatorFilesMatchTheFilesQEmulatorWrote) {
    ONDREL_NEED_SAMPLES(samples);
    struct Sample {
        const char* file;
        std::uint32_t dataSpace;
        std::uint32_t extra;
    };
    for (const Sample& s : {Sample{"sqlux_rotate_code", 500, 0}, Sample{"smsqe_CCT", 1000, 0x801},
                            Sample{"smsqe_boot_file", 512, 0x801}}) {
        const std::string sample = samples + "/qemulator/" + s.file;
        const Bytes original = readFile(sample);
        const Bytes payload(original.begin() + 30, original.end());
        EXPECT_EQ(exportAs(4, s.file, makeHeader(payload.size(), 1, s.dataSpace, s.extra), payload), "");
        EXPECT_EQ(readFile(path(std::string(s.file) + ".QEM")), original) << s.file;
    }
}

// The value is a sum of flags: 1 for the bare file, 2 for qlay.dir, 4 for the Q-emuLator file. The
// last is written only when the header needs it. With value 4 and no need, the bare file takes its
// place, so an export never ends without a data file.
TEST_F(ExtractEngineTest, FilesProducedByOptionValueAndHeaderNeed) {
    const Bytes data = bytesOf("10 PRINT \"hello\"\n");
    struct Case {
        int value;
        bool need;
        std::set<std::string> files;
    };
    const std::vector<Case> cases = {
        {1, false, {"P"}},
        {1, true, {"P"}},
        {3, false, {"P", "qlay.dir"}},
        {3, true, {"P", "qlay.dir"}},
        {4, false, {"P"}},
        {4, true, {"P.QEM"}},
        {5, false, {"P"}},
        {5, true, {"P", "P.QEM"}},
        {7, false, {"P", "qlay.dir"}},
        {7, true, {"P", "P.QEM", "qlay.dir"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.need ? " with header" : " without header"));
        // Clears what the previous case wrote, since files() must list the output of this case
        // alone.
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
        // Type 1 and data space 1024 make the Q-emuLator header necessary; the plain header has
        // neither.
        const QdosHeader header = c.need ? makeHeader(data.size(), 1, 1024) : makeHeader(data.size());
        ASSERT_EQ(exportAs(c.value, "P", header, data), "");
        EXPECT_EQ(files(), c.files);
        if (c.files.count("P")) {
            EXPECT_EQ(readFile(path("P")), data);
        }
        if (c.files.count("P.QEM")) {
            const auto h = QEmulHeaderBytes(header);
            EXPECT_EQ(readFile(path("P.QEM")), cat(Bytes(h.begin(), h.end()), data));
        }
        if (c.files.count("qlay.dir")) {
            // A single 64-byte record, checked first because record(0) reads it without looking at
            // the size.
            ASSERT_EQ(readFile(path("qlay.dir")).size(), 64u);
            EXPECT_EQ(record(0).bytes(), QLayRecord(header, "P").bytes());
        }
    }
}

// No data means a stored length of 0 + 64 = 64. The bare file is then 0 bytes long, the Q-emuLator
// file is its 30 header bytes, and the record still carries 64.
TEST_F(ExtractEngineTest, FileOfLength64GivesEmptyFilesAndABareHeader) {
    ASSERT_EQ(exportAs(7, "empty", makeHeader(0, 1, 8), {}), "");
    EXPECT_EQ(fs::file_size(path("empty")), 0u);
    EXPECT_EQ(fs::file_size(path("empty.QEM")), 30u);
    EXPECT_EQ(record(0).length(), 64u);
}

// The dot is added even when nothing follows it, so "prog" becomes "prog.". The name stays
// distinct from the bare one.
TEST_F(ExtractEngineTest, EmptyExtensionWithQEmulatorOnlyWritesANameEndingInADot) {
    ASSERT_EQ(exportAs(4, "prog", makeHeader(3, 1), bytesOf("abc"), ""), "");
    EXPECT_EQ(files(), (std::set<std::string>{"prog."}));
}

// 6 is 2 + 4 without the bare file that qlay.dir requires. The check comes before any file is
// opened, and the reset to 1 is made in the caller's own options object.
TEST_F(ExtractEngineTest, InvalidOptionsAreResetAndNothingIsWritten) {
    ExtractOptions options;
    options.SetValue(6);
    const QdosHeader h = makeHeader(3, 1);
    EXPECT_THROW(ExportFile(options, path("P"), h, bytesOf("abc").data()), QlwaError);
    EXPECT_EQ(options.Value(), 1);
    EXPECT_TRUE(files().empty());
}

// Files are written in the order bare, Q-emuLator, qlay.dir, and the first failure ends the
// export. Here the folder of the target does not exist, and it is not created either.
TEST_F(ExtractEngineTest, TargetThatCannotBeOpenedStopsBeforeTheOtherFiles) {
    const std::string target = path("missing/P");
    ExtractOptions options;
    options.SetValue(7);
    try {
        ExportFile(options, target, makeHeader(3, 1), bytesOf("abc").data());
        FAIL() << "nothing raised";
    } catch (const QlwaError& e) {
        EXPECT_EQ(e.what(), message(13, target));
    }
    EXPECT_TRUE(files().empty());
    // A folder in the way of the Q-emuLator file: the bare file stays.
    fs::create_directory(path("P.QEM"));
    // The bare file was complete before the second open failed and is not removed. qlay.dir comes
    // later and is never reached.
    EXPECT_EQ(exportAs(7, "P", makeHeader(3, 1), bytesOf("abc")), message(13, path("P.QEM")));
    EXPECT_EQ(files(), (std::set<std::string>{"P", "P.QEM"}));
}

// /dev/full can be opened but refuses data, which separates a failed write from the failed open of
// message 13.
TEST_F(ExtractEngineTest, FailedWritesAreReportedWithMessage14) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Default options have value 1, so the export touches nothing in /dev besides the target
    // itself.
    ExtractOptions options;
    const Bytes data(5000, 0x41);
    try {
        ExportFile(options, "/dev/full", makeHeader(data.size()), data.data());
        FAIL() << "nothing raised";
    } catch (const QlwaError& e) {
        EXPECT_EQ(e.what(), message(14, "/dev/full") + ": no space left on device");
    }
    // A qlay.dir that is a link (here to a device that takes no data) is refused.
    fs::create_symlink("/dev/full", path("qlay.dir"));
    // The text ends at the path, with no system reason after it as in the case above.
    EXPECT_EQ(exportAs(3, "P", makeHeader(1), bytesOf("x")), message(14, path("qlay.dir")));
}

// The second export finds the first one's record despite the other spelling. The size stays at 64
// bytes, and both the new spelling and access 7 show that the whole record was replaced.
TEST_F(ExtractEngineTest, RecordsAreFoundWithoutRegardToCaseAndReplacedInPlace) {
    const Bytes data = bytesOf("abc");
    ASSERT_EQ(exportAs(3, "Prog_bas", makeHeader(3), data), "");
    ASSERT_EQ(exportAs(3, "PROG_BAS", makeHeader(3, 0, 0, 0, 7), data), "");
    ASSERT_EQ(readFile(path("qlay.dir")).size(), 64u);
    EXPECT_EQ(EntryName(record(0)), "PROG_BAS");
    EXPECT_EQ(record(0).access(), 7);
    // A second name appends; the first is found again in its record.
    ASSERT_EQ(exportAs(3, "other", makeHeader(3), data), "");
    ASSERT_EQ(exportAs(3, "prog_bas", makeHeader(3), data), "");
    EXPECT_EQ(readFile(path("qlay.dir")).size(), 128u);
    EXPECT_EQ(EntryName(record(0)), "prog_bas");
}

// Record 1 lies between two used ones and is filled before anything is appended, so the size stays
// at 3 * 64 = 192.
TEST_F(ExtractEngineTest, NewNameTakesTheFirstFreeRecord) {
    writeFile(path("qlay.dir"), qlayDirOf({"one", "", "three"}));
    ASSERT_EQ(exportAs(3, "new", makeHeader(3), bytesOf("abc")), "");
    EXPECT_EQ(readFile(path("qlay.dir")).size(), 192u);
    EXPECT_EQ(EntryName(record(1)), "new");
}

// Names f0 to f158 fill all 159 records an export may use. A new name is refused, but by then both
// data files are written and stay. Replacing remains possible: "F158" matches the last record,
// index 158.
TEST_F(ExtractEngineTest, FullDirectoryRefusesNewNamesAfterWritingTheDataFiles) {
    std::vector<std::string> names;
    for (int i = 0; i < 159; ++i) names.push_back("f" + std::to_string(i));
    writeFile(path("qlay.dir"), qlayDirOf(names));
    const Bytes before = readFile(path("qlay.dir"));
    EXPECT_EQ(exportAs(7, "new", makeHeader(3, 1), bytesOf("abc")), message(35, path("qlay.dir")));
    EXPECT_TRUE(fs::exists(path("new")));
    EXPECT_TRUE(fs::exists(path("new.QEM")));
    EXPECT_EQ(readFile(path("qlay.dir")), before);
    EXPECT_EQ(exportAs(3, "F158", makeHeader(3), bytesOf("abc")), "");
    EXPECT_EQ(EntryName(record(158)), "F158");
}

// The limit applies to the record index, not to the file size. "f170" is found at index 170 and
// refused, while "new" fits into free record 5. The records past the limit are kept, so the file
// still holds 200.
TEST_F(ExtractEngineTest, DirectoryMadeElsewhereBeyond159Records) {
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) names.push_back(i == 5 ? "" : "f" + std::to_string(i));
    writeFile(path("qlay.dir"), qlayDirOf(names));
    EXPECT_EQ(exportAs(3, "f170", makeHeader(3), bytesOf("abc")), message(35, path("qlay.dir")));
    EXPECT_EQ(exportAs(3, "new", makeHeader(3), bytesOf("abc")), "");
    EXPECT_EQ(EntryName(record(5)), "new");
    EXPECT_EQ(readFile(path("qlay.dir")).size(), 200u * 64);
}

// 100 bytes are one record and 36 bytes over, so the file can't be a list of 64-byte records. It
// is reported like a file that can't be opened, after the bare file has been written.
TEST_F(ExtractEngineTest, DirectoryOfPartialRecordIsLeftUntouched) {
    const Bytes odd(100, 0x55);
    writeFile(path("qlay.dir"), odd);
    EXPECT_EQ(exportAs(3, "P", makeHeader(3), bytesOf("abc")), message(13, path("qlay.dir")));
    EXPECT_EQ(readFile(path("qlay.dir")), odd);
    EXPECT_TRUE(fs::exists(path("P")));
}

// The 40-byte name is cut to 36 in its record, so a search has to compare the cut form. Otherwise
// the repeated export would add a fourth record instead of leaving three.
TEST_F(ExtractEngineTest, RecordNameFieldHoldsAtMost36BytesPaddedWithSpaces) {
    const std::string n36(36, 'N');
    const std::string n40 = std::string(36, 'L') + "tail";
    ASSERT_EQ(exportAs(3, n36, makeHeader(1), bytesOf("x")), "");
    ASSERT_EQ(exportAs(3, "A", makeHeader(1), bytesOf("x")), "");
    ASSERT_EQ(exportAs(3, n40, makeHeader(1), bytesOf("x")), "");
    ASSERT_EQ(exportAs(3, n40, makeHeader(1), bytesOf("x")), "");  // finds its record again
    ASSERT_EQ(readFile(path("qlay.dir")).size(), 3u * 64);

    const QdosHeader full = record(0);
    EXPECT_EQ(full.nameLength(), 36);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(full.data() + 16), 36), n36);
    EXPECT_EQ(full.updateDate(), 0x7C17DF49u);  // the rest is the file's header
    EXPECT_EQ(full.firstCluster(), 77);
    const QdosHeader one = record(1);
    EXPECT_EQ(one.nameLength(), 1);
    // The length field says 1, yet the other 35 bytes of the field must be spaces and not
    // leftovers of the name in the source header.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(one.data() + 16), 36), "A" + std::string(35, ' '));
    EXPECT_EQ(EntryName(record(2)), n40.substr(0, 36));
}

// Upper and lower case are not a fixed distance apart: 0xC9 and 0xE9 differ by 0x20, 0x8A and 0x9A
// by 0x10. 0xD7 and 0xF7 also differ by 0x20 but must stay distinct. The mixed pair compares three
// bytes with five, so names can't be compared byte by byte.
TEST(QLayNames, CaseIsIgnoredForAsciiAndWindows1252Letters) {
    struct Case {
        std::string a, b;
        bool same;
    };
    const std::vector<Case> cases = {
        {"Prog_BAS", "prog_bas", true},
        {"\xC9t\xE9", "\xE9T\xC9", true},                  // Windows-1252 É/é
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true},  // the same in UTF-8
        {"\xC9t\xE9", "\xC3\xA9t\xC3\xA9", true},          // Windows-1252 against UTF-8
        {"\x9F", "\xFF", true},                            // Ÿ ÿ
        {"\x8A\x8C\x8E", "\x9A\x9C\x9E", true},            // Š Œ Ž
        {"\xD7", "\xF7", false},                           // × ÷ are no letters
        {"abc", "abd", false},
        {"ab", "abc", false},
        {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(SameNameIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// In an empty folder the count is 0, and a failed search returns index 0, the place where a new
// record goes. StoreEntry accepts an index equal to the count and appends there; 1 and -1 are
// refused. ReadRecord needs an existing record.
TEST_F(ExtractEngineTest, RecordIndicesOutsideTheFileAreInternalErrors) {
    QLayDirectory q(dir_);
    ASSERT_TRUE(q.IsUsable());
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_EQ(q.FindName("x").index, 0);
    EXPECT_FALSE(q.FindName("x").found);
    EXPECT_EQ(thrownText([&] { q.ReadRecord(0); }), kInternalError);
    EXPECT_EQ(thrownText([&] { q.WriteRecord(1, QdosHeader()); }), kInternalError);
    EXPECT_EQ(thrownText([&] { q.StoreEntry(1, makeHeader(1), "x"); }), kBadQLayIndex);
    EXPECT_EQ(thrownText([&] { q.StoreEntry(-1, makeHeader(1), "x"); }), kBadQLayIndex);
    q.StoreEntry(0, makeHeader(1), "x");
    // The same object sees its own append without being opened again.
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_TRUE(q.FindName("X").found);
}

// The folder keeps its separator, so folder and name joined give the path back. A path ending in a
// separator has an empty name. The backslash separates on Windows only; elsewhere it is part of
// the name.
TEST(TargetPaths, FolderEndsAtTheLastSeparator) {
    struct Case {
        std::string path, folder, name;
    };
    const std::vector<Case> cases = {
        {"/home/ql/out/prog_bas", "/home/ql/out/", "prog_bas"},
        {"prog_bas", "", "prog_bas"},
        {"/prog", "/", "prog"},
        {"out/", "out/", ""},
#ifndef _WIN32
        {"a\\b", "", "a\\b"},
#else
        {"C:\\ql\\a/b", "C:\\ql\\a/", "b"},
#endif
    };
    for (const Case& c : cases) {
        const TargetParts parts = SplitTargetPath(c.path);
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
    }
}

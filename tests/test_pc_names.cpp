// The PC names of one folder's entries: duplicates, the files each style
// writes, the 36 bytes a qlay.dir record keeps, and the cost of naming many
// equal names.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "container/bytes.h"
#include "extraction/pc_names.h"
#include "extraction/qlay_directory.h"
#include "tests/support/cli_run.h"
#include "tests/support/reference_namer.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

QdosHeader entryNamed(const std::string& name, std::uint8_t type = 0) {
    QdosHeader e;
    putBe32(e.bytes().data(), 64 + 10);
    e.bytes()[5] = type;
    const std::size_t n = std::min(name.size(), QdosHeader::kNameField);
    putBe16(e.bytes().data() + 14, static_cast<std::uint16_t>(n));
    std::memcpy(e.bytes().data() + 16, name.data(), n);
    return e;
}

ExtractOptions optionsOf(int tag) {
    ExtractOptions options;
    options.SetValue(tag);
    return options;
}

}  // namespace

// Names meeting every way they can (letter case, literal suffixes, the
// Q-emuLator file, qlay.dir, names cut to the record's 36 bytes, suffixes
// that cut a long name, ten and more of a name) are named as the plain rule
// of trying ~2, ~3, ... one after another names them, in every style.
TEST(FolderNamer, NamesAsTryingEachSuffixInTurn) {
    const std::string long34(34, 'L');
    std::vector<std::pair<std::string, std::uint8_t>> entries = {
        {"a", 0},
        {"A", 0},
        {"a~2", 0},
        {"a", 255},
        {"a~3", 255},
        {"a", 1},
        {"a.QEM", 0},
        {"a.QEM", 1},
        {"qlay.dir", 0},
        {"QLAY.DIR", 255},
        {"", 0},
        {".", 0},
        {"..", 0},
        {"a/b", 0},
        {"a_b", 0},
        // Names Windows refuses meet the names they become.
        {"a:b", 0},
        {"a\\b", 0},
        {"CON", 0},
        {"con_", 0},
        {"x.", 0},
        {"x_", 0},
        {long34, 0},
        {long34, 0},
        {long34 + "x", 0},
        {long34 + "xy", 0},
        {long34 + "xz", 1},
        {std::string(33, 'L') + "~2", 0},
    };
    for (int i = 0; i < 12; ++i) entries.push_back({"many", static_cast<std::uint8_t>(i % 3 == 0 ? 1 : 0)});
    for (int i = 0; i < 12; ++i) entries.push_back({long34 + "zz", 0});
    // The suffixes of ten and more cut those to 33 bytes: a 33-byte name
    // starts its own count at ~2.
    entries.push_back({std::string(33, 'L'), 0});
    entries.push_back({std::string(33, 'L'), 0});
    for (const int tag : {kTagSimple, kTagQLay, kTagQEmul, 5, kTagQLayAndQEmul}) {
        const ExtractOptions options = optionsOf(tag);
        FolderNamer namer(options, Charset::Windows1252);
        ReferenceNamer reference(options, Charset::Windows1252);
        std::set<std::string> given;
        for (const auto& [name, type] : entries) {
            const QdosHeader e = entryNamed(name, type);
            const std::string pc = namer.Take(e);
            EXPECT_EQ(pc, reference.Take(e)) << "style " << tag << ", name " << name;
            // Bare files: each name its own (with Q-emuLator files, "a" and
            // the "a" of a.QEM may both be given).
            if (tag == kTagSimple) {
                EXPECT_TRUE(given.insert(FoldedName(pc)).second) << pc << " twice";
            }
        }
    }
}

// 65,535 equal names, the most a directory holds: each name costs a few
// candidates, not one per name before it.
TEST(FolderNamer, EqualNamesCostLinearSteps) {
    for (const int tag : {kTagSimple, kTagQLayAndQEmul}) {
        FolderNamer namer(optionsOf(tag), Charset::Windows1252);
        const QdosHeader e = entryNamed(std::string(30, 'n'));
        constexpr std::size_t kNames = 65535;
        std::set<std::string> names;
        std::string last;
        for (std::size_t i = 0; i < kNames; ++i) {
            last = namer.Take(e);
            names.insert(last);
        }
        EXPECT_EQ(names.size(), kNames);
        EXPECT_EQ(last, std::string(30, 'n') + "~65535");
        EXPECT_LE(namer.Attempts(), 2 * kNames + 10) << "style " << tag;
    }
}

// A 40-byte UTF-8 name: its qlay.dir record keeps whole characters only, and
// a second name with the same first 36 bytes gets a name of its own, so the
// two records never match one another.
TEST(FolderNamer, RecordNamesAreCutAtCharactersAndKeptDistinct) {
    const std::string name1 = "a" + std::string(19, '\xE9') + "1";  // 40 bytes as UTF-8, é across bytes 35-36
    const std::string name2 = "a" + std::string(19, '\xE9') + "2";
    std::string utf8;
    for (char c : name1) utf8 += c == '\xE9' ? std::string("\xC3\xA9") : std::string(1, c);
    ASSERT_EQ(utf8.size(), 40u);
    EXPECT_EQ(QLayRecordName(utf8).size(), 35u);                           // "a" and 17 é
    EXPECT_EQ(QLayRecordName("\xE9" + std::string(40, 'x')).size(), 36u);  // not UTF-8: bytes as they are

    ImageBuilder b;
    b.addFile(b.root(), name1, "one");
    b.addFile(b.root(), name2, "two");
    TempImage image(b.build());
    const std::string out = image.file("out");
    const CliResult r = runCli({"extract", "-R", "--style", "qlay", image.path(), out});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes dir = readFile(out + "/qlay.dir");
    ASSERT_EQ(dir.size(), 2u * 64);
    std::set<std::string> records;
    for (int i = 0; i < 2; ++i) records.insert(EntryName(QdosHeader(dir.data() + 64 * i)));
    const std::string second = utf8.substr(0, 33) + "~2";  // 33 bytes end on a character
    EXPECT_EQ(records, (std::set<std::string>{utf8.substr(0, 35), second}));
    EXPECT_EQ(readFile(out + "/" + utf8), bytesOf("one"));
    EXPECT_EQ(readFile(out + "/" + second), bytesOf("two"));
}

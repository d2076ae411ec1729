// qlay.dir read once per folder: the bytes it ends with, and the messages on
// the way, equal those of a writer that reopens the file for every export
// and reads its records one at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "browser/messages.h"
#include "container/bytes.h"
#include "container/error.h"
#include "extraction/export_file.h"
#include "extraction/qlay_directory.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"
#include "tests/support/thrown_text.h"

using namespace ondrel;
using namespace ondrel::test;
namespace fs = std::filesystem;

namespace {

// The low byte of n goes into byte 5 and n + 1 into the 16-bit field at 58, so headers stay
// distinct past 255: n = 0 and n = 256 both put 0 in byte 5, but 1 and 257 at 58.
QdosHeader headerFor(std::size_t n) {
    QdosHeader h;
    putBe32(h.bytes().data(), 64);                // no data to write
    h.bytes()[5] = static_cast<std::uint8_t>(n);  // tells the exports apart
    putBe16(h.bytes().data() + 58, static_cast<std::uint16_t>(n + 1));
    return h;
}

// The record-by-record writer, as a reference: opens folder's qlay.dir
// afresh, walks its records one read at a time, and writes one record.
// Returns the message raised, "" for none.
std::string referenceStore(const std::string& folder, const QdosHeader& header, const std::string& name) {
    const std::string path = folder + kQLayDirName;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // Opening for reading and writing fails when the file does not exist, and only then is it
    // created. Truncating on the first try would wipe the records already there.
    if (!file.is_open()) file.open(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // A size that is not a whole number of 64-byte records is refused before anything is written,
    // and so is a file that could not be opened.
    if (!file || size % 64 != 0) return CurrentMessageWith(Msg::UnableToWrite, path);
    const std::int32_t count = static_cast<std::int32_t>(size / 64);
    // The search goes on past a free record, since a later one may hold the name. It ends at the
    // first match, so of two records with equal names the earlier is replaced.
    std::int32_t index = -1, firstFree = -1;
    for (std::int32_t i = 0; i < count && index < 0; ++i) {
        std::uint8_t raw[64];
        file.seekg(std::streamoff{i} * 64);
        file.read(reinterpret_cast<char*>(raw), 64);
        const QdosHeader record(raw);
        if (IsEmptyEntry(record)) {
            if (firstFree < 0) firstFree = i;
        } else if (SameNameIgnoringCase(EntryName(record), std::string_view(name).substr(0, 36))) {
            index = i;
        }
    }
    // A matching record comes first, then the first free one, then a new one at the end, where
    // index equals count and the write lengthens the file by 64 bytes.
    if (index < 0) index = firstFree >= 0 ? firstFree : count;
    // The limit applies to the chosen index, even for a name that was found: among 200 records,
    // f170 at index 170 is refused while f3 is replaced.
    if (index >= kMaxQLayRecords) return CurrentMessageWith(Msg::QLayDirectoryFull, path);
    // The stream was last used for reading, and a file stream needs a seek before it turns to
    // writing.
    file.seekp(std::streamoff{index} * 64);
    file.write(reinterpret_cast<const char*>(QLayRecord(header, name).data()), 64);
    return "";
}

// A qlay.dir made elsewhere: an empty name is a free record.
Bytes madeElsewhere(const std::vector<std::string>& names) {
    Bytes out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        QdosHeader r;
        // Numbers from 200 up keep these headers different from those of the exports, which count
        // from 0.
        if (!names[i].empty()) r = QLayRecord(headerFor(200 + i), names[i]);
        out.insert(out.end(), r.data(), r.data() + 64);
    }
    return out;
}

// With the default of -1 no index matches, so no record is left free.
std::vector<std::string> numbered(int n, int freeAt = -1) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(i == freeAt ? "" : "f" + std::to_string(i));
    return names;
}

}  // namespace

// Each case seeds three folders alike and makes the same exports in each. Messages are compared
// after every export, the bytes of qlay.dir once at the end.
TEST(QLayOnce, BytesAndMessagesEqualTheRecordByRecordWriters) {
    LanguageScope english(kEnglish);
    // Only the first 36 bytes are compared, so this name and 36 plain L's share one record.
    const std::string long40 = std::string(36, 'L') + "tail";
    struct Case {
        const char* what;
        std::vector<std::string> existing;  // the qlay.dir before, none when empty
        std::vector<std::string> exports;   // names exported in this order
    };
    // In the free-record case x takes record 1, THREE replaces record 2, y takes record 3, and z
    // and w are appended as 5 and 6.
    const std::vector<Case> cases = {
        {"new qlay.dir, names again in other letter cases",
         {},
         {"a", "Prog_bas", "A", "PROG_BAS", "b", "\xC9t\xE9", "\xE9T\xC9"}},
        {"records made elsewhere in another case",
         {"PROG_BAS", "Other", "caf\xC3\xA9"},
         {"prog_bas", "new", "CAF\xC3\x89", "other"}},
        {"free records are taken first", {"one", "", "three", "", "five"}, {"x", "THREE", "y", "z", "w"}},
        {"same name twice made elsewhere", {"twin", "", "TWIN"}, {"Twin", "new", "twin"}},
        {"200 records made elsewhere", numbered(200, 5), {"f170", "new", "f3", "other", "F199"}},
        {"the 159-record limit", numbered(159), {"new", "F158", "f0", "more"}},
        {"names longer than 36 bytes", {}, {long40, long40, std::string(36, 'L'), "short"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = makeTempDir("qlayonce");
        // The folder names end in a slash because file names are appended to them directly.
        const std::string reference = base + "/reference/";
        const std::string fresh = base + "/fresh/";  // ExportFile, qlay.dir read afresh each time
        const std::string kept = base + "/kept/";    // ExportFile with the qlay.dir kept, as a tree extraction does
        ExtractOptions options;
        options.SetValue(3);
        // Declared outside the export loop so that what one export leaves in it reaches the next,
        // and inside the case loop so that no case sees another's.
        QLayDirectories directories;
        for (const std::string& folder : {reference, fresh, kept}) {
            fs::create_directory(folder);
            if (!c.existing.empty()) writeFile(folder + kQLayDirName, madeElsewhere(c.existing));
        }
        for (std::size_t i = 0; i < c.exports.size(); ++i) {
            const std::string& name = c.exports[i];
            const QdosHeader header = headerFor(i);
            const std::string expected = referenceStore(reference, header, name);
            for (const std::string& folder : {fresh, kept}) {
                const std::string raised = thrownText([&] {
                    ExportFile(options, folder + name, header, nullptr, folder == kept ? &directories : nullptr);
                });
                std::string wanted = expected;
                // The messages carry the folder's path, so the reference's is swapped for the
                // tested one. Without the check for an empty message, find would return npos and
                // replace would throw.
                if (!wanted.empty()) wanted.replace(wanted.find(reference), reference.size(), folder);
                EXPECT_EQ(raised, wanted) << name;
            }
        }
        const Bytes want = readFile(reference + kQLayDirName);
        EXPECT_EQ(readFile(fresh + kQLayDirName), want);
        EXPECT_EQ(readFile(kept + kQLayDirName), want);
        fs::remove_all(base);
    }
}

TEST(QLayOnce, UnusableQLayDirIsNeverWritten) {
    LanguageScope english(kEnglish);
    const std::string base = makeTempDir("qlayonce") + "/";
    QLayDirectories directories;
    ExtractOptions options;
    options.SetValue(3);
    // 100 bytes are one record and 36 bytes over, so the size is no multiple of 64.
    const Bytes odd(100, 0x55);
    writeFile(base + kQLayDirName, odd);
    // The second export shares the same directories object: it must be refused like the first,
    // whatever the failed attempt left there.
    for (int i = 0; i < 2; ++i) {
        try {
            ExportFile(options, base + "p" + std::to_string(i), headerFor(1), nullptr, &directories);
            FAIL() << "nothing raised";
        } catch (const QlwaError& e) {
            EXPECT_EQ(std::string(e.what()), CurrentMessageWith(Msg::UnableToWrite, base + kQLayDirName));
        }
    }
    EXPECT_EQ(readFile(base + kQLayDirName), odd);
    fs::remove_all(base);
}

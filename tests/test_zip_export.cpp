// ZIP archives with QDOS headers: the SMS/QDOS field, what every entry
// carries (read back with libzip and a reader of the central directory
// here), the tree extract -R writes, damaged files, failed and stopped
// writes, and Debian's unzip and zipinfo on the archives.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "browser/messages.h"
#include "container/bytes.h"
#include "container/container.h"
#include "container/qxl_medium.h"
#include "container/source.h"
#include "extraction/zip_export.h"
#include "tests/support/cli_run.h"
#include "tests/support/demo_image.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"

using namespace ondrel;
using namespace ondrel::test;
namespace fs = std::filesystem;

namespace {

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | (std::uint32_t{le16(p + 2)} << 16); }

// One entry of an archive as its central directory and libzip give it.
struct ZipEntry {
    std::uint8_t host = 0;                         // high byte of "version made by"
    std::uint16_t flags = 0;                       // general-purpose flags
    std::map<std::uint16_t, Bytes> centralFields;  // extra fields by ID
    std::map<std::uint16_t, Bytes> localFields;
    Bytes data;
};

// Every entry of the archive at path, by name, in archive order in names.
struct Archive {
    std::map<std::string, ZipEntry> entries;
    std::vector<std::string> names;
};

std::map<std::uint16_t, Bytes> fieldsOf(const std::uint8_t* p, std::size_t size) {
    std::map<std::uint16_t, Bytes> fields;
    for (std::size_t at = 0; at + 4 <= size;) {
        const std::uint16_t id = le16(p + at), n = le16(p + at + 2);
        fields[id] = Bytes(p + at + 4, p + at + 4 + n);
        at += 4 + n;
    }
    return fields;
}

Archive readArchive(const std::string& path) {
    const Bytes bytes = readFile(path);
    Archive a;
    // The end record (no comment), then each central directory header.
    const std::uint8_t* end = bytes.data() + bytes.size() - 22;
    EXPECT_EQ(le32(end), 0x06054B50u);
    const std::uint16_t count = le16(end + 10);
    const std::uint8_t* p = bytes.data() + le32(end + 16);
    for (std::uint16_t i = 0; i < count; ++i) {
        EXPECT_EQ(le32(p), 0x02014B50u);
        const std::uint16_t nameLength = le16(p + 28), extraLength = le16(p + 30), commentLength = le16(p + 32);
        const std::string name(reinterpret_cast<const char*>(p + 46), nameLength);
        ZipEntry& e = a.entries[name];
        a.names.push_back(name);
        e.host = p[5];
        e.flags = le16(p + 8);
        e.centralFields = fieldsOf(p + 46 + nameLength, extraLength);
        p += 46 + nameLength + extraLength + commentLength;
    }
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(za, nullptr) << "libzip error " << error;
    if (za == nullptr) return a;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        ZipEntry& e = a.entries[zip_get_name(za, i, ZIP_FL_ENC_RAW)];
        for (zip_int16_t f = 0; f < zip_file_extra_fields_count(za, i, ZIP_FL_LOCAL); ++f) {
            zip_uint16_t id = 0, n = 0;
            const zip_uint8_t* d = zip_file_extra_field_get(za, i, f, &id, &n, ZIP_FL_LOCAL);
            e.localFields[id] = Bytes(d, d + n);
        }
        zip_stat_t st;
        zip_stat_index(za, i, 0, &st);
        e.data.resize(st.size);
        zip_file_t* f = zip_fopen_index(za, i, 0);
        EXPECT_EQ(zip_fread(f, e.data.data(), st.size), static_cast<zip_int64_t>(st.size));
        zip_fclose(f);
    }
    zip_discard(za);
    return a;
}

// Every file and folder below root by relative path; folders map to "/".
std::map<std::string, Bytes> treeOf(const std::string& root) {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        out[fs::relative(e.path(), root).string()] = e.is_directory() ? bytesOf("/") : readFile(e.path().string());
    }
    return out;
}

// A shell command's standard output and exit status.
std::pair<int, std::string> shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

bool haveInfoZip() { return shell("command -v unzip && command -v zipinfo").first == 0; }

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

class ZipTest : public ::testing::Test {
protected:
    ~ZipTest() override { fs::remove_all(base_); }

    std::string image(const Bytes& bytes) { return writeFile(base_ + "/image.win", bytes); }
    // The names in the archive's folder other than the image.
    std::set<std::string> beside() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(base_)) names.insert(e.path().filename().string());
        names.erase("image.win");
        return names;
    }

    std::string base_ = makeTempDir("zip");
    std::string out_ = base_ + "/out.zip";
    LanguageScope english_{kEnglish};
};

}  // namespace

TEST(QdosExtraField, HeaderWithTheDataLengthAndEveryOtherByteAsStored) {
    QdosHeader h;
    for (std::size_t i = 0; i < QdosHeader::kSize; ++i) h.bytes()[i] = static_cast<std::uint8_t>(0xA0 + i);
    struct Case {
        std::uint32_t length;
        std::uint32_t dataLength;
    };
    for (const Case c : {Case{64 + 1000, 1000}, Case{64, 0}, Case{10, 0}, Case{0xFFFFFFFF, 0xFFFFFFBF}}) {
        putBe32(h.bytes().data(), c.length);
        const auto field = QdosExtraField(h);
        EXPECT_EQ(std::string(field.begin(), field.begin() + 8), std::string("QDOS02\0\0", 8));
        EXPECT_EQ(be32(field.data() + 8), c.dataLength) << c.length;
        EXPECT_TRUE(std::equal(h.bytes().begin() + 4, h.bytes().end(), field.begin() + 12));
    }
    EXPECT_EQ(QlDateToUnixTime(0), -283996800);  // 1961-01-01
    EXPECT_EQ(QlDateToUnixTime(283996800 + 1700000000), 1700000000);
}

TEST_F(ZipTest, DemoAndADirectoryOfItCarryDataHeadersAndTimes) {
    const std::string img = image(demoImage());
    QxlMedium container(std::make_unique<MemorySource>(demoImage()));
    struct Case {
        std::string path;    // inside the container; empty for the root
        std::string prefix;  // of the entries' QL paths
        std::size_t entries;
    };
    for (const Case& c : {Case{"", "", 12}, Case{"docs", "docs/", 4}}) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> args{"zip", img};
        if (!c.path.empty()) args.push_back(c.path);
        args.push_back(out_);
        const CliResult r = runCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Archive a = readArchive(out_);
        EXPECT_EQ(a.entries.size(), c.entries);

        std::size_t files = 0;
        WalkOptions walk;
        walk.recursive = true;
        WalkTree(container, container.Root(), "", walk, [&](const TreeEntry& t) {
            if (t.path.rfind(c.prefix, 0) != 0 || t.path == "docs") return;
            const bool directory = IsDirectoryEntry(t.header);
            const std::string name = t.path.substr(c.prefix.size()) + (directory ? "/" : "");
            ASSERT_EQ(a.entries.count(name), 1u) << name;
            const ZipEntry& e = a.entries.at(name);
            EXPECT_EQ(e.host, kQdosHostSystem) << name;
            // A date of 0 is no date: no extended timestamp.
            if (t.header.updateDate() == 0) {
                EXPECT_EQ(e.centralFields.count(0x5455), 0u) << name;
                EXPECT_EQ(e.localFields.count(0x5455), 0u) << name;
            } else {
                const Bytes stamp = e.centralFields.at(0x5455);
                ASSERT_EQ(stamp.size(), 5u);
                EXPECT_EQ(le32(stamp.data() + 1), QlDateToUnixTime(t.header.updateDate()));
                EXPECT_EQ(e.localFields.at(0x5455), stamp);
            }
            if (directory) {
                EXPECT_EQ(e.centralFields.count(kQdosExtraFieldId), 0u);
                return;
            }
            ++files;
            Bytes data = OpenEntry(container.map(), t.header)->ReadAll();
            data.pop_back();
            EXPECT_EQ(e.data, data) << name;
            // The field in both headers: the QDOS header as the container
            // stores it, but for the length, which counts the data alone.
            const Bytes& field = e.centralFields.at(kQdosExtraFieldId);
            ASSERT_EQ(field.size(), 72u);
            EXPECT_EQ(e.localFields.at(kQdosExtraFieldId), field);
            EXPECT_EQ(be32(field.data() + 8), data.size());
            EXPECT_TRUE(std::equal(t.header.bytes().begin() + 4, t.header.bytes().end(), field.begin() + 12));
        });
        EXPECT_NE(r.out.find("zipped " + std::to_string(files) + " files ("), std::string::npos) << r.out;
    }
    // The executable keeps its type and data space.
    ASSERT_EQ(runCli({"zip", img, out_}).status, 0);
    const Bytes exe = readArchive(out_).entries.at("progs/progs_hello_exe").centralFields.at(kQdosExtraFieldId);
    EXPECT_EQ(exe[8 + 5], 1);
    EXPECT_EQ(be32(exe.data() + 8 + 6), 4096u);
}

TEST_F(ZipTest, InfoZipTestsTheArchiveAndUnzipsTheTreeExtractWrites) {
    if (!haveInfoZip()) GTEST_SKIP() << "unzip and zipinfo are not installed";
    ImageBuilder b;
    b.addFile(b.root(), "Dup", "one");
    b.addFile(b.root(), "DUP", "two");
    b.addFile(b.root(), "a/b", "slash");
    FileSpec empty;
    empty.name = "empty";
    b.addFile(b.root(), empty);
    const auto sub = b.addDir(b.root(), "sub");
    b.addFile(sub, "sub_inner", std::string(70000, 'i'));
    b.addDir(sub, "sub_none");
    const std::string img = image(b.build());
    for (const char* level : {"-0", "-9"}) {
        SCOPED_TRACE(level);
        ASSERT_EQ(runCli({"zip", level, img, out_}).status, 0);
        const auto [tested, report] = shell("unzip -t " + out_);
        EXPECT_EQ(tested, 0) << report;
        const auto [listed, info] = shell("zipinfo -v " + out_);
        EXPECT_EQ(listed, 0);
        EXPECT_EQ(countOf(info, "ID 0xfb4a (SMS/QDOS) and 72 data bytes"), 5u) << info;
        EXPECT_EQ(countOf(info, "compression method:                             deflated"),
                  std::string(level) == "-0" ? 0u : 5u)
            << info;
    }
    ASSERT_EQ(runCli({"extract", "-R", img, base_ + "/extracted"}).status, 0);
    ASSERT_EQ(shell("unzip -q -d " + base_ + "/unzipped " + out_).first, 0);
    EXPECT_EQ(treeOf(base_ + "/unzipped"), treeOf(base_ + "/extracted"));
    EXPECT_EQ(treeOf(base_ + "/unzipped").size(), 7u);
}

TEST_F(ZipTest, AccentedNamesInBothCharsetsKeepTheirBytesInTheHeader) {
    ImageBuilder b;
    b.addFile(b.root(), "caf\x83", "coffee");  // é in the QL set, ƒ in Windows-1252
    const std::string img = image(b.build());
    struct Case {
        const char* charset;
        std::string name;
    };
    for (const Case& c : {Case{"ql", "caf\xC3\xA9"}, Case{"windows-1252", "caf\xC6\x92"}}) {
        SCOPED_TRACE(c.charset);
        ASSERT_EQ(runCli({"zip", "--charset", c.charset, img, out_}).status, 0);
        const Archive a = readArchive(out_);
        ASSERT_EQ(a.names, std::vector<std::string>{c.name});
        const ZipEntry& e = a.entries.at(c.name);
        EXPECT_TRUE(e.flags & 0x0800);  // UTF-8 name
        const Bytes& field = e.centralFields.at(kQdosExtraFieldId);
        EXPECT_EQ(be16(field.data() + 8 + 14), 4);
        EXPECT_EQ(std::string(field.begin() + 8 + 16, field.begin() + 8 + 20), "caf\x83");
    }
    // A single file named by its path in the chosen charset.
    ASSERT_EQ(runCli({"zip", "--charset", "ql", img, "caf\xC3\xA9", out_}).status, 0);
    EXPECT_EQ(readArchive(out_).names, std::vector<std::string>{"caf\xC3\xA9"});
}

TEST_F(ZipTest, DamagedFilesAreLeftOutAndTheArchiveStaysValid) {
    Geometry g;
    g.clusterCount = 48;
    ImageBuilder b(g);
    b.addFile(b.root(), "before", "first");
    const auto broken = b.addFile(b.root(), "broken", std::string(1500, 'b'));
    // Its first cluster lies past the end of a cut image, its last before it:
    // only reading the data in order finds the damage.
    const auto cut = b.addFile(b.root(), "cut", std::string(1500, 'c'));
    b.addFile(b.root(), "after", "last");
    b.place(cut, {40, 20, 21});
    Bytes bytes = b.build();
    setMapEntry(bytes, b.chain(broken)[0], 0);  // the chain ends after one cluster
    bytes.resize(std::size_t{b.clusterSize()} * 30);
    const std::string img = image(bytes);

    const CliResult r = runCli({"zip", img, out_});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ondrel-cli: broken: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ondrel-cli: cut: "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "zipped 2 files (9 bytes) from 0 folders into " + out_ + ", 2 errors\n");
    const Archive a = readArchive(out_);
    EXPECT_EQ(a.names, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(a.entries.at("after").data, bytesOf("last"));
    EXPECT_EQ(beside(), std::set<std::string>{"out.zip"});

    // The progress counts the files left out as handled, but not their bytes.
    {
        QxlMedium container(std::make_unique<MemorySource>(bytes));
        TreeExportProgress last;
        TreeExportCallbacks callbacks;
        callbacks.progress = [&](const TreeExportProgress& p) {
            last = p;
            return true;
        };
        fs::remove(out_);
        ZipTree(container, container.Root(), out_, {}, callbacks);
        EXPECT_EQ(last.done, 4u);
        EXPECT_EQ(last.bytesDone, 9u);
        EXPECT_EQ(last.bytesTotal, 3009u);
    }

    // One damaged file asked for alone: its error, and no archive.
    fs::remove(out_);
    const CliResult one = runCli({"zip", img, "broken", out_});
    EXPECT_EQ(one.status, 1);
    EXPECT_FALSE(fs::exists(out_));
}

TEST_F(ZipTest, FailedWritesLeaveNoArchiveAndKeepAnEarlierOne) {
    const std::string img = image(demoImage());
    // A folder that is a file: the archive cannot be made.
    writeFile(base_ + "/plain", bytesOf("x"));
    const CliResult r = runCli({"zip", img, base_ + "/plain/out.zip"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ondrel-cli: Unable to write this file: " + base_ + "/plain/out.zip\n");
    EXPECT_EQ(beside(), (std::set<std::string>{"plain"}));

    // A symbolic link at the name is refused and left as it is.
    const std::string target = writeFile(base_ + "/target", bytesOf("keep"));
    fs::create_symlink(target, out_);
    EXPECT_EQ(runCli({"zip", img, out_}).err, "ondrel-cli: Error in writing file: " + out_ + "\n");
    EXPECT_TRUE(fs::is_symlink(out_));
    EXPECT_EQ(readFile(target), bytesOf("keep"));
    fs::remove(out_);
    fs::remove(target);

    // A full file system (files limited to 1 KiB): the earlier archive stays
    // and no temporary file is left.
    const Bytes earlier = bytesOf("an earlier archive");
    writeFile(out_, earlier);
    const auto [status, output] = shell("trap '' XFSZ; ulimit -f 1; exec " ONDREL_CLI_PATH " zip " + img + " " + out_);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("ondrel-cli: Error in writing file: " + out_), std::string::npos) << output;
    EXPECT_EQ(readFile(out_), earlier);
    EXPECT_EQ(beside(), (std::set<std::string>{"out.zip", "plain"}));
}

TEST_F(ZipTest, AStoppedRunLeavesNoArchive) {
    QxlMedium container(std::make_unique<MemorySource>(demoImage()));
    for (const std::size_t stopAt : {std::size_t{1}, std::size_t{9}}) {
        SCOPED_TRACE(stopAt);
        const Bytes earlier = bytesOf("an earlier archive");
        writeFile(out_, earlier);
        std::size_t last = 0;
        TreeExportCallbacks callbacks;
        callbacks.progress = [&](const TreeExportProgress& p) {
            last = p.done;
            EXPECT_EQ(p.total, 9u);
            return p.done < stopAt;
        };
        const TreeExportSummary s = ZipTree(container, container.Root(), out_, {}, callbacks);
        EXPECT_TRUE(s.cancelled);
        EXPECT_EQ(last, stopAt);
        EXPECT_EQ(readFile(out_), earlier);
        EXPECT_EQ(beside(), std::set<std::string>{"out.zip"});
    }
}

TEST_F(ZipTest, AnEmptyDirectoryGivesAnEmptyArchive) {
    ImageBuilder b;
    b.addDir(b.root(), "none");
    const std::string img = image(b.build());
    const CliResult r = runCli({"zip", img, "none", out_});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "zipped 0 files (0 bytes) from 0 folders into " + out_ + ", 0 errors\n");
    EXPECT_TRUE(readArchive(out_).names.empty());
}

// A directory that cannot be listed at all leaves no empty folder behind in
// extract -R, nor an empty folder entry in the archive: both give one tree.
TEST_F(ZipTest, AnUnlistableDirectoryIsLeftOutAsExtractLeavesItOut) {
    ImageBuilder b;
    const auto lost = b.addDir(b.root(), "lost");
    b.addFile(lost, "lost_a", "never seen");
    const auto docs = b.addDir(b.root(), "docs");
    b.addFile(docs, "docs_a", "seen");
    Bytes bytes = b.build();
    setWord(bytes, b.entryOffset(lost) + 58, 60000);  // its first cluster lies past the last
    const std::string img = image(bytes);

    const CliResult r = runCli({"zip", img, out_});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "zipped 1 file (4 bytes) from 1 folder into " + out_ + ", 1 error\n");
    EXPECT_EQ(readArchive(out_).names, (std::vector<std::string>{"docs/", "docs/docs_a"}));
    const std::string tree = base_ + "/tree";
    EXPECT_EQ(runCli({"extract", "-R", img, tree}).status, 1);
    EXPECT_EQ(treeOf(tree), (std::map<std::string, Bytes>{{"docs", bytesOf("/")}, {"docs/docs_a", bytesOf("seen")}}));
}

// Ctrl+C during zip: the run stops between two files, libzip's temporary
// archive goes, and the program ends by the signal, leaving nothing beside.
TEST_F(ZipTest, AnInterruptLeavesNothingBehind) {
    ImageBuilder b;
    b.addFile(b.root(), "one", "1");
    b.addFile(b.root(), "two", "2");
    const std::string img = image(b.build());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cli::stopOnSignals();
        ::raise(SIGINT);  // noted: it stops the run at its first file
        runCli({"zip", img, out_});
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(beside(), std::set<std::string>{});
}

// Ctrl+C twice during a long zip: the first asks for a stop after the file
// in hand, the second ends the program at once, and the archive being
// written goes all the same.
TEST_F(ZipTest, ASecondInterruptLeavesNothingBehind) {
    ImageBuilder b(Geometry{.sectorsPerCluster = 32});
    b.addFile(b.root(), FileSpec{.name = "big", .data = patternData(std::size_t{48} << 20)});
    b.addFile(b.root(), "after", "written after big");
    const std::string img = image(b.build());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(ONDREL_CLI_PATH, ONDREL_CLI_PATH, "zip", "-9", img.c_str(), out_.c_str(), nullptr);
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (beside().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(beside().empty()) << "the archive never started";
    ::kill(child, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(beside(), std::set<std::string>{});
}

// A full disk while the archive is written: said once, with the path and
// why, exit 1, and nothing left on the disk.
TEST_F(ZipTest, AFullDiskIsSaidOnceAndStopsTheRun) {
    const std::string disk = base_ + "/disk";
    fs::create_directory(disk);
    if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    ImageBuilder b;
    for (const char* name : {"one", "two", "three"}) {
        b.addFile(b.root(), FileSpec{.name = name, .data = patternData(200 << 10, static_cast<std::uint8_t>(name[1]))});
    }
    const std::string img = image(b.build());
    const std::string out = disk + "/out.zip";
    const CliResult r = runCli({"zip", "-0", img, out});
    const bool empty = fs::is_empty(disk);
    ::umount2(disk.c_str(), MNT_DETACH);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ondrel-cli: Error in writing file: " + out + ": no space left on device\n");
    EXPECT_EQ(countOf(r.err + r.out, "no space left on device"), 1u);
    EXPECT_TRUE(empty);
}

// The dates other tools read: the DOS date (Python's zipfile reads only it),
// 1980-01-01 00:00:00 where the QL date is before 1980 or 0 (not set), and
// the extended timestamp (Info-ZIP's unzip and bsdtar read it first),
// unsigned past 2038 and left out for 0 and dates before 1970. The time zone
// is UTC here, for the DOS date is local time.
TEST_F(ZipTest, DatesAsUnzipPythonAndBsdtarReadThem) {
    for (const char* tool : {"unzip", "python3", "bsdtar"}) {
        if (shell(std::string("command -v ") + tool).first != 0) GTEST_SKIP() << tool << " is not installed";
    }
    const std::string previousTz = std::getenv("TZ") ? std::getenv("TZ") : "";
    const bool hadTz = std::getenv("TZ") != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        const char* name;
        std::int64_t unix;   // the QL date as Unix time; kUnset for a QL date of 0
        const char* dos;     // zipfile's date_time
        const char* unzip;   // unzip -l: YYYY-MM-DD HH:MM
        const char* bsdtar;  // bsdtar -tv: Mon DD YYYY (or HH:MM for this year)
    };
    constexpr std::int64_t kUnset = std::numeric_limits<std::int64_t>::min();
    const std::vector<Case> cases = {
        {"unset", kUnset, "1980 1 1 0 0 0", "1980-01-01 00:00", "Jan  1  1980"},
        {"y1965", -152668800, "1980 1 1 0 0 0", "1980-01-01 00:00", "Jan  1  1980"},
        {"y1975", 172065600, "1980 1 1 0 0 0", "1975-06-15 12:00", "Jun 15  1975"},
        {"y2001", 1000000000, "2001 9 9 1 46 40", "2001-09-09 01:46", "Sep  9  2001"},
        {"y2050", 2524608000, "2050 1 1 0 0 0", "2050-01-01 00:00", "Jan  1  2050"},
    };
    ImageBuilder b;
    for (const Case& c : cases) {
        FileSpec f;
        f.name = c.name;
        f.data = bytesOf("x");
        f.updateDate = c.unix == kUnset ? 0 : static_cast<std::uint32_t>(c.unix + 283996800);
        b.addFile(b.root(), f);
    }
    const std::string img = image(b.build());
    const CliResult r = runCli({"zip", img, out_});
    if (hadTz) {
        setenv("TZ", previousTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    ASSERT_EQ(r.status, 0) << r.err;

    const auto [unzipStatus, unzipList] = shell("TZ=UTC unzip -l " + out_);
    const auto [pythonStatus, pythonList] = shell(
        "python3 -c 'import sys, zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
        "print(i.filename, *i.date_time)' " +
        out_);
    const auto [bsdtarStatus, bsdtarList] = shell("TZ=UTC bsdtar -tvf " + out_);
    ASSERT_EQ(unzipStatus, 0) << unzipList;
    ASSERT_EQ(pythonStatus, 0) << pythonList;
    ASSERT_EQ(bsdtarStatus, 0) << bsdtarList;
    // The line of a listing that names the entry.
    const auto lineOf = [](const std::string& listing, const std::string& name) {
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            if (line.size() > name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0 &&
                line[line.size() - name.size() - 1] == ' ') {
                return line;
            }
            if (line.rfind(name + " ", 0) == 0) return line;
        }
        return std::string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lineOf(pythonList, c.name), std::string(c.name) + " " + c.dos);
        EXPECT_NE(lineOf(unzipList, c.name).find(c.unzip), std::string::npos) << unzipList;
        EXPECT_NE(lineOf(bsdtarList, c.name).find(c.bsdtar), std::string::npos) << bsdtarList;
    }
}

// Files written to the PC: whole or not at all, never through a symbolic
// link, for single-file and tree extraction and the Quill page.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include "browser/messages.h"
#include "cli/cli.h"
#include "container/bytes.h"
#include "container/error.h"
#include "extraction/export_file.h"
#include "extraction/output_file.h"
#include "extraction/qlay_directory.h"
#include "tests/support/cli_run.h"
#include "tests/support/demo_image.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"
#include "tests/support/thrown_text.h"

using namespace ondrel;
using namespace ondrel::test;
using namespace std::literals;
namespace fs = std::filesystem;

namespace {

std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

std::string message(std::uint8_t n, const std::string& file) { return MessageText(kEnglish, n) + ": " + file; }

// A container with a plain file, an executable (its Q-emuLator file carries
// the header) and a Quill document.
Bytes linkImage() {
    ImageBuilder b;
    b.addFile(b.root(), "plain", "plain data");
    const FileSpec exe = executable("exe", bytesOf("\x4E\x75"), 512);
    b.addFile(b.root(), exe);
    FileSpec doc;
    doc.name = "doc";
    doc.data = quillDocument("Hi\0"sv);
    b.addFile(b.root(), doc);
    return b.build();
}

// A tmpfs of 64 KiB mounted for one test; unavailable without the right to
// mount.
class SmallFileSystem {
public:
    SmallFileSystem() : dir_(makeTempDir("fullfs")) {
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount(dir_.c_str());
        fs::remove_all(dir_);
    }
    bool mounted() const { return mounted_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Fills what space is left with one file.
    void fill() const {
        std::ofstream out(path("filler"), std::ios::binary);
        const std::string block(4096, 'F');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {}
    }

private:
    std::string dir_;
    bool mounted_ = false;
};

}  // namespace

TEST(OutputFile, ReplacesTheEarlierFileOnlyOnCommit) {
    LanguageScope english(kEnglish);
    const std::string dir = makeTempDir("output");
    const std::string target = dir + "/f";
    writeFile(target, bytesOf("old"));
    ::chmod(target.c_str(), 0640);
    {
        OutputFile out(target);
        out.Write("new data"sv);
        EXPECT_EQ(readFile(target), bytesOf("old"));
    }  // no Commit: the temporary file goes, the earlier file stays
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"f"}));
    EXPECT_EQ(readFile(target), bytesOf("old"));

    const Bytes big(300000, 0x5A);  // more than the buffer holds
    OutputFile out(target);
    out.Write("head"sv);
    out.Write(big.data(), big.size());
    out.Commit();
    Bytes expected = bytesOf("head");
    expected.insert(expected.end(), big.begin(), big.end());
    EXPECT_EQ(readFile(target), expected);
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"f"}));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));

    // A new file gets the mode any new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    WriteWholeFile(dir + "/g", "g");
    EXPECT_EQ(fs::status(dir + "/g").permissions() & fs::perms::all, fs::perms(0666 & ~mask));
    // A folder in the way cannot be written.
    fs::create_directory(dir + "/sub");
    try {
        OutputFile refused(dir + "/sub");
        FAIL() << "a folder was opened for writing";
    } catch (const QlwaError& e) {
        EXPECT_EQ(e.what(), message(13, dir + "/sub"));
    }
    fs::remove_all(dir);
}

// Inside a folder held open, a new name is made either in place or as an
// unnamed file linked on Commit: both leave nothing after a failure, refuse
// what they must, and replace an existing file only on Commit.
TEST(OutputFile, BothWaysOfMakingNewFilesKeepTheRules) {
    LanguageScope english(kEnglish);
    for (const NewFileMethod method : {NewFileMethod::InPlace, NewFileMethod::Unnamed}) {
        SCOPED_TRACE(method == NewFileMethod::InPlace ? "in place" : "unnamed");
        SetNewFileMethod(method);
        const std::string dir = makeTempDir("method");
        const OutputFolder folder = OutputFolder::Open(dir, false);
        WriteRules rules;
        rules.modified = 1000000000;
        {
            OutputFile abandoned(folder, "gone", rules);
            abandoned.Write("partial"sv);
        }
        EXPECT_TRUE(namesIn(dir).empty());
        OutputFile fresh(folder, "new", rules);
        fresh.Write("fresh"sv);
        fresh.Commit();
        EXPECT_EQ(readFile(dir + "/new"), bytesOf("fresh"));
        struct stat st {};
        ASSERT_EQ(::stat((dir + "/new").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 1000000000);

        // The name taken by someone else while an unnamed file was written
        // is met on Commit by the same rules (in place, the name is ours
        // from the start).
        fs::create_symlink(dir + "/new", dir + "/late");
        EXPECT_EQ(thrownText([&] {
                      OutputFile late(folder, "late", rules);
                      late.Write("mine"sv);
                      late.Commit();
                  }),
                  message(14, dir + "/late") + ": a symbolic link, not followed");
        EXPECT_EQ(readFile(dir + "/new"), bytesOf("fresh"));

        WriteRules keep;
        keep.replace = false;
        EXPECT_EQ(thrownText([&] {
                      OutputFile kept(folder, "new", keep);
                      kept.Write("other"sv);
                      kept.Commit();
                  }),
                  dir + "/new exists and is not replaced");
        OutputFile again(folder, "new", WriteRules{});
        again.Write("replaced"sv);
        EXPECT_EQ(readFile(dir + "/new"), bytesOf("fresh"));
        again.Commit();
        EXPECT_EQ(readFile(dir + "/new"), bytesOf("replaced"));
        EXPECT_EQ(namesIn(dir), (std::set<std::string>{"new", "late"}));
        fs::remove_all(dir);
    }
    SetNewFileMethod(NewFileMethod::InPlace);
}

// Links planted where an extraction writes: refused with message 14 and the
// link's path, nothing written where they point.
TEST(OutputFile, LinksAreNeverWrittenThrough) {
    LanguageScope english(kEnglish);
    TempImage image(linkImage());
    struct Case {
        const char* what;
        std::vector<std::string> args;  // the target folder is appended, or replaces "OUT"
        const char* link;               // planted in the target folder
        bool dangling;                  // the link points at a file that does not exist
        const char* error;              // expected on stderr, after "ondrel-cli: "
    };
    const std::vector<Case> cases = {
        {"bare file",
         {"extract", "IMG", "plain", "OUT/p"},
         "p",
         false,
         "Error in writing file: OUT/p: a symbolic link, not followed"},
        {"dangling bare file",
         {"extract", "IMG", "plain", "OUT/p"},
         "p",
         true,
         "Error in writing file: OUT/p: a symbolic link, not followed"},
        {"Q-emuLator file",
         {"extract", "--style", "qemul", "IMG", "exe", "OUT/p"},
         "p.QEM",
         false,
         "Error in writing file: OUT/p.QEM: a symbolic link, not followed"},
        {"qlay.dir",
         {"extract", "--style", "qlay", "IMG", "plain", "OUT/p"},
         "qlay.dir",
         false,
         "Error in writing file: OUT/qlay.dir"},
        {"dangling qlay.dir",
         {"extract", "--style", "qlay", "IMG", "plain", "OUT/p"},
         "qlay.dir",
         true,
         "Error in writing file: OUT/qlay.dir"},
        {"Quill page",
         {"quill", "--to", "html", "-o", "OUT/p", "IMG", "doc"},
         "p",
         false,
         "Error in writing file: OUT/p: a symbolic link, not followed"},
        {"tree, Q-emuLator file",
         {"extract", "-R", "--style", "qlay+qemul", "IMG", "OUT"},
         "exe.QEM",
         false,
         "exe: Error in writing file: OUT/exe.QEM: a symbolic link, not followed"},
        {"tree, qlay.dir",
         {"extract", "-R", "--style", "qlay", "IMG", "OUT"},
         "qlay.dir",
         false,
         "plain: Error in writing file: OUT/qlay.dir"},
        {"tree, dangling bare file",
         {"extract", "-R", "IMG", "OUT"},
         "plain",
         true,
         "plain: Error in writing file: OUT/plain: a symbolic link, not followed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = makeTempDir("links");
        const std::string out = base + "/out";
        fs::create_directory(out);
        const std::string outside = base + "/outside";
        if (!c.dangling) writeFile(outside, bytesOf("keep"));
        fs::create_symlink(outside, out + "/" + c.link);
        std::vector<std::string> args;
        for (std::string a : c.args) {
            if (a == "IMG") a = image.path();
            if (a.rfind("OUT", 0) == 0) a = out + a.substr(3);
            args.push_back(a);
        }
        const CliResult r = runCli(args);
        EXPECT_EQ(r.status, 1);
        std::string error = c.error;
        error.replace(error.find("OUT"), 3, out);
        EXPECT_NE(r.err.find("ondrel-cli: " + error + "\n"), std::string::npos) << r.err;
        if (c.dangling) {
            EXPECT_FALSE(fs::exists(outside));
        } else {
            EXPECT_EQ(readFile(outside), bytesOf("keep"));
        }
        EXPECT_TRUE(fs::is_symlink(out + "/" + c.link));
        const std::set<std::string> expected =
            c.dangling ? std::set<std::string>{"out"} : std::set<std::string>{"out", "outside"};
        EXPECT_EQ(namesIn(base), expected);
        for (const std::string& name : namesIn(out)) EXPECT_EQ(name.find(".ondrel-"), std::string::npos) << name;
        fs::remove_all(base);
    }
}

TEST(OutputFile, FullFileSystemLeavesNoPartialFileAndTheEarlierFileIntact) {
    LanguageScope english(kEnglish);
    SmallFileSystem full;
    if (!full.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    writeFile(full.path("old"), bytesOf("earlier"));
    // 64 records: exactly one page, so one more record needs room the file
    // system no longer has.
    Bytes records;
    for (int i = 0; i < 64; ++i) {
        const QdosHeader r = QLayRecord(QdosHeader(), "r" + std::to_string(i));
        records.insert(records.end(), r.data(), r.data() + QdosHeader::kSize);
    }
    writeFile(full.path("qlay.dir"), records);
    full.fill();

    ExtractOptions options;
    QdosHeader header;
    const Bytes data(200000, 0x41);
    putBe32(header.bytes().data(), static_cast<std::uint32_t>(data.size() + 64));
    try {
        ExportFile(options, full.path("old"), header, data.data());
        FAIL() << "nothing raised";
    } catch (const QlwaError& e) {
        EXPECT_EQ(e.what(), message(14, full.path("old")) + ": no space left on device");
    }
    EXPECT_EQ(readFile(full.path("old")), bytesOf("earlier"));
    EXPECT_EQ(namesIn(full.path("")), (std::set<std::string>{"old", "qlay.dir", "filler"}));

    // The record that does not fit is refused, the others stay.
    options.SetValue(3);
    QdosHeader empty;
    putBe32(empty.bytes().data(), 64);
    try {
        ExportFile(options, full.path("new"), empty, nullptr);
        FAIL() << "nothing raised";
    } catch (const QlwaError& e) {
        EXPECT_EQ(e.what(), message(14, full.path("qlay.dir")) + ": no space left on device");
    }
    EXPECT_EQ(readFile(full.path("qlay.dir")), records);
}

// Ctrl+C in the middle of a file: the committed files stay, the temporary
// file of the one being written goes, and the program ends by the signal.
TEST(OutputFile, ASignalLeavesNoTemporaryFile) {
    const std::string dir = makeTempDir("signal");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cli::removeTemporariesOnSignals();
        WriteWholeFile(dir + "/kept", "whole");
        OutputFile open(dir + "/cut");
        open.Write("partial"sv);
        ::raise(SIGINT);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"kept"});
    fs::remove_all(dir);
}

// A tree extraction onto a full disk says so once, with the path, and stops;
// no file is left cut short.
TEST(OutputFile, FullDiskStopsATreeExtractionWithOneError) {
    LanguageScope english(kEnglish);
    SmallFileSystem small;
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    ImageBuilder b;
    for (int i = 0; i < 10; ++i) b.addFile(b.root(), "f" + std::to_string(i), std::string(20000, 'x'));
    TempImage image(b.build());
    const CliResult r = runCli({"extract", "-R", image.path(), small.path("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(": no space left on device\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Error in writing file: " + small.path("out/f")), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(", 1 error\n"), std::string::npos) << r.out;
    for (const std::string& name : namesIn(small.path("out"))) {
        EXPECT_EQ(fs::file_size(small.path("out/" + name)), 20000u) << name;
    }
}

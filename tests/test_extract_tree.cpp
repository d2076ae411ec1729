// Whole-tree extraction and ondrel-cli extract: names the container cannot
// be trusted with, duplicates, damaged files, progress and the summary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "browser/messages.h"
#include "cli/cli.h"
#include "container/bytes.h"
#include "container/container.h"
#include "container/ql_time.h"
#include "container/qxl_medium.h"
#include "container/source.h"
#include "extraction/qemul_header.h"
#include "extraction/tree_export.h"
#include "tests/support/cli_run.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"
#include "tests/support/samples.h"

using namespace ondrel;
using namespace ondrel::test;
namespace fs = std::filesystem;

namespace {

// Each test works in a temporary folder of its own: the image is base_/image.win and the export
// goes to out_, so whatever escapes out_ by one ".." shows up in base_, where a test can see it.
class ExtractTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = makeTempDir("tree");
        // The output folder is named here but not created. Tests that need something in it
        // beforehand create it themselves, and the others leave that to the export.
        out_ = base_ + "/out";
    }
    void TearDown() override { fs::remove_all(base_); }

    // The path is fixed, so a second call within one test replaces the first image.
    std::string image(ImageBuilder& b) { return writeFile(base_ + "/image.win", b.build()); }

    // Every regular file below out_, by its path relative to out_.
    std::map<std::string, Bytes> written() const {
        std::map<std::string, Bytes> files;
        if (!fs::exists(out_)) return files;
        // The iterator does not descend into links to folders, and folders themselves are left out
        // of the map, so an empty folder goes unseen here.
        for (const auto& e : fs::recursive_directory_iterator(out_)) {
            if (e.is_regular_file()) files[fs::relative(e.path(), out_).string()] = readFile(e.path().string());
        }
        return files;
    }

    std::string base_;
    std::string out_;
    // Several tests compare whole messages, so the language is held at English for the life of the
    // fixture.
    LanguageScope english_{kEnglish};
};

}  // namespace

TEST(SafePcNames, NamesBecomeOneHarmlessComponent) {
    // Each refused character turns into one '_', so "../x" loses its '/' and keeps its dots, while
    // a name of nothing but dots turns into as many underscores. A device name takes its '_' at
    // the end of the stem, before the extension: "con.txt" gives "con_.txt". The name with a NUL
    // is built with its length, or it would stop at "a", and literals are split before "b" because
    // that letter would be read as one more hex digit of the escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"prog_bas", "prog_bas"},
        {"../x", ".._x"},
        {"/etc/x", "_etc_x"},
        {"", "_"},
        {".", "_"},
        {"..", "__"},
        {"...", "___"},
        {std::string("a\0b", 3), "a_b"},
        {"a\nb", "a_b"},
        {"a\x7F"
         "b",
         "a_b"},  // DEL
        {"a\x81\x8D\x8F\x90\x9D"
         "b",
         "a_____b"},                           // the C1 controls of Windows-1252
        {"\x80\x9F", "\xE2\x82\xAC\xC5\xB8"},  // its characters in the same range
        {"caf\xE9", "caf\xC3\xA9"},            // Windows-1252 to UTF-8
        // What Windows (and an archive's entry names) refuse.
        {"a\\b", "a_b"},
        {"C:x", "C_x"},
        {"<>:\"|?*", "_______"},
        {"notes. ", "notes__"},
        {"CON", "CON_"},
        {"con.txt", "con_.txt"},
        {"Lpt9", "Lpt9_"},
        {"COM0", "COM0"},
        {"console", "console"},
        {"NUL_bas", "NUL_bas"},
        {"aux.", "aux_"},
    };
    for (const auto& [ql, pc] : cases) EXPECT_EQ(SafePcName(ql), pc) << ql;
}

// Names from the image must neither lead out of the target folder nor overwrite one another once
// they are made fit for the PC.
TEST_F(ExtractTreeTest, HostileNamesStayInsideTheFolderAndDuplicatesSurvive) {
    ImageBuilder b;
    // "" and "." both come out as "_", so they collide just as the three spellings of "dup" do,
    // and "qlay.dir" collides with the file that the qlay style writes itself.
    const std::vector<std::string> names = {"../x", "/etc/x", "a/b", "", ".", "..", "Dup", "DUP", "dup", "qlay.dir"};
    // The index in the data tells which source a file came from, whatever name it was given on the
    // PC.
    for (std::size_t i = 0; i < names.size(); ++i) b.addFile(b.root(), names[i], "data " + std::to_string(i));
    const auto sub = b.addDir(b.root(), "../up");
    b.addFile(sub, "../../deep", "deep data");
    const CliResult r = runCli({"extract", "-R", "--style", "qlay", image(b), out_});
    EXPECT_EQ(r.status, 0) << r.err;

    const auto files = written();
    // Nothing was written beside the folder.
    std::set<std::string> beside;
    // Taken literally, "../x" and "../up" would land in base_, so its listing must hold just the
    // image and the output folder.
    for (const auto& e : fs::directory_iterator(base_)) beside.insert(e.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{"image.win", "out"}));
    EXPECT_FALSE(fs::exists("/etc/x"));
    // Each file's data is there exactly once, under a name of its own.
    std::multiset<std::string> contents;
    for (const auto& [name, data] : files) {
        // The directories written by the qlay style are not data from the image. The QL file of
        // that name still counts, as it is stored under "qlay.dir~2".
        if (fs::path(name).filename() != "qlay.dir") contents.insert(std::string(data.begin(), data.end()));
    }
    std::multiset<std::string> expected{"deep data"};
    for (std::size_t i = 0; i < names.size(); ++i) expected.insert("data " + std::to_string(i));
    EXPECT_EQ(contents, expected);
    EXPECT_TRUE(files.count(".._up/.._.._deep"));
    // Names that differ in case alone count as equal, since they would be one file on a PC that
    // ignores case. The first keeps its name, and the later ones keep their own spelling and take
    // a number.
    EXPECT_TRUE(files.count("Dup") && files.count("DUP~2") && files.count("dup~3"));
    EXPECT_TRUE(files.count("qlay.dir~2"));
    // qlay.dir keeps one record per file of its folder.
    EXPECT_EQ(files.at("qlay.dir").size(), 64u * names.size());
    EXPECT_EQ(files.at(".._up/qlay.dir").size(), 64u);
    // Ten files of 6 bytes ("data 0" to "data 9") and one of 9 ("deep data") make 11 files and 69
    // bytes.
    EXPECT_NE(r.out.find("extracted 11 files (69 bytes) in 1 folder into " + out_ + ", 0 errors"), std::string::npos)
        << r.out;
}

TEST_F(ExtractTreeTest, QEmulatorNamesAndRecordNamesCountAsTaken) {
    ImageBuilder b;
    // The executable comes first and is written as prog.QEM under this style, which is the very
    // name of the plain file that follows.
    const FileSpec exe = executable("prog", bytesOf("code"), 0);
    b.addFile(b.root(), exe);
    b.addFile(b.root(), "prog.QEM", "plain");
    // Two names whose first 36 bytes meet once they are UTF-8.
    const std::string stem = "\xE9" + std::string(34, 'a');
    // In the image the name has 36 bytes: the accented letter, 34 times 'a' and the digit. In
    // UTF-8 the accent takes two bytes, which makes 37, so a record name cut at 36 loses the digit
    // that told the two files apart.
    b.addFile(b.root(), stem + "1", "one");
    b.addFile(b.root(), stem + "2", "two");
    const CliResult r = runCli({"extract", "-R", "--style", "qlay+qemul", image(b), out_});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto files = written();
    // The QEmuLator header of 30 bytes comes before the 4 bytes of "code". The plain file in the
    // next check has no such header and moves to "~2".
    EXPECT_EQ(files.at("prog.QEM").size(), 30u + 4);
    EXPECT_EQ(files.at("prog.QEM~2"), bytesOf("plain"));
    const std::string utf8Stem = "\xC3\xA9" + std::string(34, 'a');
    EXPECT_EQ(files.at(utf8Stem + "1"), bytesOf("one"));
    // The number has to fit within the 36 bytes as well: 2 bytes of accent, 32 times 'a' and "~2"
    // make exactly 36, so the record and the PC file can share the name.
    EXPECT_EQ(files.at(utf8Stem.substr(0, 34) + "~2"), bytesOf("two"));
    EXPECT_EQ(files.at("qlay.dir").size(), 4u * 64);  // no record was replaced
}

// One unreadable file costs its own data and the exit status, and the walk goes on to the files
// behind it.
TEST_F(ExtractTreeTest, DamagedFileIsReportedAndTheRestExtracted) {
    ImageBuilder b;
    b.addFile(b.root(), "before", "first");
    // The node is kept because the cluster chain of this file is needed once the image is built.
    const auto broken = b.addFile(b.root(), "broken", std::string(1500, 'b'));
    FileSpec empty;
    empty.name = "empty";
    empty.allocate = false;  // length 64, first cluster 0
    // A length of 64 covers the file header alone, so there are no data to read and cluster 0 must
    // not be followed as if it began a chain.
    b.addFile(b.root(), empty);
    b.addFile(b.root(), "after", "last");
    // The damage is done to the finished bytes, so the directory entry still promises 1500 bytes
    // that the shortened chain cannot deliver.
    Bytes bytes = b.build();
    setMapEntry(bytes, b.chain(broken)[0], 0);  // the chain ends after one cluster
    writeFile(base_ + "/image.win", bytes);

    const CliResult r = runCli({"extract", "-R", base_ + "/image.win", out_});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ondrel-cli: broken: "), std::string::npos) << r.err;
    const auto files = written();
    EXPECT_EQ(files.at("before"), bytesOf("first"));
    EXPECT_EQ(files.at("after"), bytesOf("last"));
    EXPECT_TRUE(files.at("empty").empty());
    // The part that could be read is not left behind, since a truncated file could pass for a
    // complete one.
    EXPECT_FALSE(files.count("broken"));
    // The 9 bytes are 5 of "first" and 4 of "last". The empty file adds to the count of files but
    // not to the bytes.
    EXPECT_NE(r.out.find("extracted 3 files (9 bytes) in 0 folders into " + out_ + ", 1 error\n"), std::string::npos)
        << r.out;
}

// Links already present under names that the tree needs, one to a file and one to a folder, must
// not carry data to their targets.
TEST_F(ExtractTreeTest, LinksInTheFolderAreNotWrittenThrough) {
    ImageBuilder b;
    b.addFile(b.root(), "victim", "overwritten?");
    b.addFile(b.root(), "fine", "ok");
    const auto sub = b.addDir(b.root(), "sub");
    b.addFile(sub, "inner", "no");
    const std::string img = image(b);
    const std::string outside = writeFile(base_ + "/outside", bytesOf("keep"));
    fs::create_directory(base_ + "/elsewhere");
    fs::create_directories(out_);
    // Opening this path in the plain way would truncate and overwrite the file outside, and the
    // link to a folder below would let "inner" be created elsewhere.
    fs::create_symlink(outside, out_ + "/victim");
    fs::create_symlink(base_ + "/elsewhere", out_ + "/sub");

    const CliResult r = runCli({"extract", "-R", img, out_});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readFile(outside), bytesOf("keep"));
    EXPECT_TRUE(fs::is_empty(base_ + "/elsewhere"));
    // A refused link does not end the run, and the names next to it are still written.
    EXPECT_EQ(readFile(out_ + "/fine"), bytesOf("ok"));
}

// With a directory of the image as the source, its contents go straight into the target without a
// level called "docs", and nothing above it is taken.
TEST_F(ExtractTreeTest, SubdirectoryIsExtractedIntoTheFolderItself) {
    ImageBuilder b;
    b.addFile(b.root(), "top", "t");
    const auto docs = b.addDir(b.root(), "docs");
    b.addFile(docs, "docs_a", "a");
    const auto old = b.addDir(docs, "docs_old");
    b.addFile(old, "docs_old_b", "b");
    const CliResult r = runCli({"extract", "-R", image(b), "docs", out_});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto files = written();
    // Two files, so "top" from the root has not come along.
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at("docs_a"), bytesOf("a"));
    EXPECT_EQ(files.at("docs_old/docs_old_b"), bytesOf("b"));
    EXPECT_EQ(runCli({"extract", "-R", base_ + "/image.win", "top", out_}).status, 1);  // not a directory
}

// Covers when progress is shown, how its line looks, and how a callback stops an export.
TEST_F(ExtractTreeTest, ProgressForLargerTreesAndCancelling) {
    ImageBuilder b;
    for (int i = 0; i < 40; ++i) b.addFile(b.root(), "f" + std::to_string(i), "x");
    const std::string img = image(b);
    // Standard error is no terminal here: progress only when asked for, as
    // one line rewritten in place; -q leaves only errors.
    const CliResult plain = runCli({"extract", "-R", img, out_});
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.out, "extracted 40 files (40 bytes) in 0 folders into " + out_ + ", 0 errors\n");
    // The runs write to folders of their own, so none of them meets files from an earlier one.
    const CliResult asked = runCli({"extract", "-R", "--progress", img, base_ + "/asked"});
    ASSERT_EQ(asked.status, 0);
    // Searching backwards from position 0 can match at the start alone, so this requires that the
    // first report comes after the first file.
    EXPECT_EQ(asked.err.rfind("\rextracting: 1/40 files, 1/40 bytes", 0), 0u) << asked.err;
    EXPECT_NE(asked.err.find("\rextracting: 40/40 files, 40/40 bytes\n"), std::string::npos) << asked.err;
    // The reports overwrite one another with '\r', and the line is ended once, after the last of
    // them.
    EXPECT_EQ(std::count(asked.err.begin(), asked.err.end(), '\n'), 1);
    std::ostringstream ttyOut, tty;  // a terminal gets it unasked
    // The streams are strings, so the final argument has to tell the command that its error stream
    // counts as a terminal.
    ASSERT_EQ(cli::run({"ondrel-cli", "extract", "-R", img, base_ + "/tty"}, ttyOut, tty, true), 0);
    EXPECT_NE(tty.str().find("\rextracting: 40/40 files, 40/40 bytes\n"), std::string::npos) << tty.str();
    // With both options given, -q wins, and a run without errors prints nothing at all.
    const CliResult quiet = runCli({"extract", "-R", "-q", "--progress", img, base_ + "/quiet"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");

    QxlMedium container(std::make_unique<MemorySource>(readFile(img)));
    ExtractOptions options;
    TreeExportCallbacks callbacks;
    // Returning false stops the export. The reports for one and two files done return true and the
    // one for three returns false, so three files have been written by then.
    callbacks.progress = [](const TreeExportProgress& p) { return p.done < 3; };
    const TreeExportSummary s = ExportTree(container, container.Root(), options, base_ + "/part", callbacks);
    EXPECT_TRUE(s.cancelled);
    EXPECT_EQ(s.files, 3u);
    // Counting the folder's entries also shows that no fourth file was begun and left there.
    EXPECT_EQ(std::distance(fs::directory_iterator(base_ + "/part"), fs::directory_iterator()), 3);

    ImageBuilder few;
    for (int i = 0; i < 3; ++i) few.addFile(few.root(), "f" + std::to_string(i), "x");
    const CliResult small = runCli({"extract", "-R", image(few), base_ + "/few"});
    EXPECT_EQ(small.err, "");
}

// Progress counts a failed file as done, but its bytes are not added to those written.
TEST_F(ExtractTreeTest, ProgressCountsOnlyTheBytesWritten) {
    // The second file's chain leaves the map: it fails and writes nothing.
    ImageBuilder b;
    b.addFile(b.root(), "good", "x");
    const ImageBuilder::Node bad = b.addFile(b.root(), "bad", std::string(20000, 'y'));
    Bytes img = b.build();
    // Entry 60000 lies past the end of the map, so the chain cannot be followed beyond its first
    // cluster.
    setMapEntry(img, b.chain(bad)[0], 60000);
    QxlMedium container(std::make_unique<MemorySource>(img));
    TreeExportCallbacks callbacks;
    TreeExportProgress last;
    // The last report overwrites those before it, so the checks below see the final state.
    callbacks.progress = [&](const TreeExportProgress& p) {
        last = p;
        return true;
    };
    ExtractOptions options;
    const TreeExportSummary s = ExportTree(container, container.Root(), options, out_, callbacks);
    EXPECT_EQ(s.errors, 1u);
    EXPECT_EQ(last.done, 2u);
    EXPECT_EQ(last.bytesDone, 1u);
    // The total is fixed by the plan, 1 + 20000 bytes, and does not shrink when a file fails, so
    // bytesDone may end below it even though both files are done.
    EXPECT_EQ(last.bytesTotal, 20001u);
}

// The program itself decides whether standard error reaches a person.
TEST_F(ExtractTreeTest, ProgressOnlyWhenStandardErrorIsATerminal) {
    ImageBuilder b;
    for (int i = 0; i < 12; ++i) b.addFile(b.root(), "f" + std::to_string(i), "x");
    const std::string img = image(b);
    // Runs a shell command and returns what it writes to standard output. A pipe that cannot be
    // opened gives an empty text.
    auto output = [](const std::string& command) {
        std::string text;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return text;
        char buffer[4096];
        // fread returns 0 at the end of the output, when the command and whatever it started have
        // closed the pipe.
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        pclose(pipe);
        return text;
    };
    const std::string extract = std::string(ONDREL_CLI_PATH) + " extract -R " + img + " ";
    // The order of the redirections matters: standard error is first joined to the pipe, and
    // standard output is then sent away. The other way round both would go to /dev/null and the
    // text would be empty whatever the program did.
    EXPECT_EQ(output(extract + out_ + " 2>&1 >/dev/null"), "");  // standard error is a pipe
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to give a terminal";
    // script runs the command on a terminal of its own and passes on what appears there. The inner
    // redirection removes the summary, so the text comes from standard error, and the log that
    // script keeps goes to /dev/null.
    const std::string onTerminal = output("script -qec '" + extract + base_ + "/tty >/dev/null' /dev/null");
    EXPECT_NE(onTerminal.find("extracting: 12/12 files, 12/12 bytes"), std::string::npos) << onTerminal;
}

// For a single file the last argument names the PC file, so "progs_hello_exe" arrives as "p", and
// the style decides which files are made from that name.
TEST_F(ExtractTreeTest, SingleFileInEveryStyle) {
    ImageBuilder b;
    const FileSpec exe = executable("progs_hello_exe", bytesOf("\x4E\x75"), 1024);
    const auto node = b.addFile(b.root(), exe);
    const std::string img = image(b);
    const QdosHeader header = b.entry(node);
    fs::create_directories(out_);
    // The expected file is put together from the image's own directory entry: the header derived
    // from it, then the data unchanged.
    const auto qemul = QEmulHeaderBytes(header);
    Bytes withHeader(qemul.begin(), qemul.end());
    withHeader.insert(withHeader.end(), exe.data.begin(), exe.data.end());

    struct Case {
        const char* style;
        std::map<std::string, Bytes> files;
    };
    const std::vector<Case> cases = {
        {"simple", {{"p", exe.data}}},
        {"qemul", {{"p.QEM", withHeader}}},
        {"simple+qemul", {{"p", exe.data}, {"p.QEM", withHeader}}},
    };
    for (const Case& c : cases) {
        // The folder is emptied for each style, because files left by the one before would break
        // the comparison of the whole map.
        fs::remove_all(out_);
        fs::create_directories(out_);
        const CliResult r = runCli({"extract", "--style", c.style, img, "progs_hello_exe", out_ + "/p"});
        EXPECT_EQ(r.status, 0) << r.err;
        // Comparing the full map catches a missing file as well as one too many, such as a bare
        // "p" under the qemul style.
        EXPECT_EQ(written(), c.files) << c.style;
    }
    fs::remove_all(out_);
    fs::create_directories(out_);
    // Also tries the form with '='. The extension is used as typed, so its ':' stays, although
    // SafePcName would replace that character in a name from the image.
    ASSERT_EQ(runCli({"extract", "--style=qlay+qemul", "--ext", "q:1", img, "progs_hello_exe", out_ + "/p"}).status, 0);
    const auto files = written();
    EXPECT_EQ(files.at("p.q:1"), withHeader);
    EXPECT_EQ(files.at("qlay.dir").size(), 64u);
    // A name that the image does not hold gives status 1, while a command line that is wrong in
    // itself gives 2.
    EXPECT_EQ(runCli({"extract", img, "nothing", out_ + "/p"}).status, 1);
}

// Status 2 stands for a wrong command line. The text looked for must point at the faulty argument,
// so a complaint about the made-up image "i" would not pass.
TEST(ExtractCli, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* text;  // in the error output
    };
    // The last case is refused because simple+qemul writes two files under one target name, and
    // the extension is what tells them apart.
    const std::vector<Case> cases = {
        {{"extract", "--ext", "Q.E", "i", "p", "t"}, "'.'"},
        {{"extract", "--ext", "ABCDEF", "i", "p", "t"}, "at most 5"},
        {{"extract", "--style", "both", "i", "p", "t"}, "both"},
        {{"extract", "i", "p"}, "TARGET"},
        {{"extract", "--style", "simple+qemul", "--ext", "", "i", "p", "t"}, "You must give a Q-emuLator extension"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    }
}

TEST_F(ExtractTreeTest, ContainerOfAnotherToolAgreesWithTheEmulatorsOwnFiles) {
    ONDREL_NEED_SAMPLES(samples);
    const std::string img = samples + "/peer-generated/qxltool_1mb_512b_clusters.win";

    const CliResult tree = runCli({"extract", "-R", "--style", "qlay+qemul", img, out_});
    ASSERT_EQ(tree.status, 0) << tree.err;
    const auto files = written();
    EXPECT_EQ(files.at("QLMIRES_doc"), readFile(samples + "/quill/sqlux_QLMIRES_doc"));
    EXPECT_EQ(files.at("docs/docs_sub/docs_sub_ascii_doc"), readFile(samples + "/quill/quillview_ascii_doc"));
    // Of the executable just the 30 bytes of the header are compared with the emulator's file.
    const Bytes rotate = readFile(samples + "/qemulator/sqlux_rotate_code");
    EXPECT_EQ(Bytes(files.at("rotate_exe.QEM").begin(), files.at("rotate_exe.QEM").begin() + 30),
              Bytes(rotate.begin(), rotate.begin() + 30));
    EXPECT_EQ(files.at("docs/docs_sub/qlay.dir").size(), 64u);

    // Into QLay's own folder: its records are found again, whatever their
    // case, and its free records are left for new names.
    const std::string win1 = base_ + "/WIN1";
    fs::create_directory(win1);
    const Bytes qlayDir = readFile(samples + "/qlay/WIN1/qlay.dir");
    writeFile(win1 + "/qlay.dir", qlayDir);
    // Each file is extracted by itself, so the second run has to read the qlay.dir that the first
    // one updated and leave the earlier record intact.
    for (const char* name : {"FT_bas", "QSBB_BAS"}) {
        const CliResult r = runCli({"extract", "--style", "qlay", img, name, win1 + "/" + name});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(win1 + "/" + name), readFile(samples + "/qlay/WIN1/" + name));
    }
    const Bytes after = readFile(win1 + "/qlay.dir");
    // Still six records of 64 bytes, so both files were entered in existing records and nothing
    // was appended.
    ASSERT_EQ(after.size(), 384u);
    // Records 2 and 3 are the ones these two files have in QLay's directory. Name, length and type
    // must agree with it, and other fields are not compared.
    for (int i : {2, 3}) {
        const QdosHeader theirs(qlayDir.data() + 64 * i), ours(after.data() + 64 * i);
        EXPECT_EQ(EntryName(ours), EntryName(theirs));
        EXPECT_EQ(ours.length(), theirs.length());
        EXPECT_EQ(ours.type(), theirs.type());
    }
    for (int i : {0, 1, 4, 5}) EXPECT_TRUE(IsEmptyEntry(QdosHeader(after.data() + 64 * i)));
}

namespace {

// The errors of one ExportTree run, by QL path (a path may come twice).
struct RecordedRun {
    TreeExportSummary summary;
    std::vector<std::pair<std::string, std::string>> errors;
};

// Calls ExportTree directly, which gives a test the errors as pairs of path and message, in the
// order they are reported, instead of printed text.
RecordedRun exportInto(const Bytes& image, const std::string& folder, int style = 1, bool keepExisting = false) {
    QxlMedium container(std::make_unique<MemorySource>(image));
    ExtractOptions options;
    options.SetValue(style);
    RecordedRun run;
    TreeExportCallbacks callbacks;
    callbacks.keepExisting = keepExisting;
    callbacks.onError = [&](const std::string& path, const std::string& message) {
        run.errors.emplace_back(path, message);
    };
    run.summary = ExportTree(container, container.Root(), options, folder, callbacks);
    return run;
}

// Every name below folder, links and FIFOs included, relative to it.
std::set<std::string> everyName(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        // The prefix is cut off as text, so folder must not end in '/'. fs::relative would resolve
        // links first and give the path of a link's target instead of its own name.
        names.insert(e.path().string().substr(folder.size() + 1));
    }
    return names;
}

}  // namespace

// A folder that already holds names: each kind is met as the rules say, the
// walk goes on, nothing is written through a link or blocks on a FIFO.
TEST_F(ExtractTreeTest, NamesThatExistAlreadyKeepEveryRule) {
    ImageBuilder b;
    for (const char* name : {"plain", "linked", "fifo", "folderish"})
        b.addFile(b.root(), name, std::string("new ") + name);
    // The file inside must never be reached, because the folder's own name is already taken by a
    // link.
    const auto linkdir = b.addDir(b.root(), "linkdir");
    b.addFile(linkdir, "x", "never");
    const auto real = b.addDir(b.root(), "real");
    b.addFile(real, "r", "in real");
    const auto piped = b.addDir(b.root(), "piped");
    b.addFile(piped, "p", "no record");
    const Bytes img = b.build();

    // Builds the same obstacles anew for each run, since the first run replaces "plain" and adds
    // files. A failed ASSERT in here leaves just this lambda and not the test.
    auto prepare = [&] {
        fs::remove_all(out_);
        fs::create_directories(out_ + "/real");
        fs::create_directories(out_ + "/piped");
        fs::create_directory(out_ + "/folderish");
        writeFile(out_ + "/plain", bytesOf("old"));
        // The mode is narrowed to the owner so that the check after the run can tell whether a
        // replaced file keeps its permissions.
        fs::permissions(out_ + "/plain", fs::perms::owner_read | fs::perms::owner_write);
        writeFile(out_ + "/real/other", bytesOf("stays"));
        fs::create_symlink(base_ + "/outside", out_ + "/linked");
        fs::create_symlink(base_ + "/elsewhere", out_ + "/linkdir");
        ASSERT_EQ(::mkfifo((out_ + "/fifo").c_str(), 0600), 0);
        // The folder itself is usable here, but the place of its qlay.dir is taken by something
        // that cannot hold records.
        ASSERT_EQ(::mkfifo((out_ + "/piped/qlay.dir").c_str(), 0600), 0);
    };
    writeFile(base_ + "/outside", bytesOf("keep"));
    fs::create_directory(base_ + "/elsewhere");
    const std::string linkRefused = ": a symbolic link, not followed";

    prepare();
    const RecordedRun run = exportInto(img, out_, 3);  // qlay: qlay.dir in each folder
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"linked", "Error in writing file: " + out_ + "/linked" + linkRefused},
        {"fifo", "Error in writing file: " + out_ + "/fifo: not a plain file or folder"},
        {"folderish", "Unable to write this file: " + out_ + "/folderish"},
        {"linkdir", "Error in writing file: " + out_ + "/linkdir" + linkRefused},
        {"piped/p", "Error in writing file: " + out_ + "/piped/qlay.dir"},
    };
    // The order is checked too, and it follows the image. The refused folder is reported once,
    // with no further line for the file inside it, while "piped/p" fails because its record cannot
    // be stored.
    EXPECT_EQ(run.errors, expected);
    EXPECT_EQ(run.summary.files, 2u);  // plain and real/r
    EXPECT_EQ(readFile(out_ + "/plain"), bytesOf("new plain"));
    EXPECT_EQ(fs::status(out_ + "/plain").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(out_ + "/real/r"), bytesOf("in real"));
    EXPECT_EQ(readFile(out_ + "/real/other"), bytesOf("stays"));
    EXPECT_EQ(readFile(base_ + "/outside"), bytesOf("keep"));
    EXPECT_TRUE(fs::is_empty(base_ + "/elsewhere"));
    // The full list shows that no temporary file stays behind and that "piped/p" was not left
    // without its record.
    EXPECT_EQ(everyName(out_),
              (std::set<std::string>{"plain", "linked", "fifo", "folderish", "linkdir", "qlay.dir", "real", "real/r",
                                     "real/other", "real/qlay.dir", "piped", "piped/qlay.dir"}));

    // -n: the existing file is named and kept, the new ones written.
    prepare();
    const RecordedRun kept = exportInto(img, out_, 1, true);
    ASSERT_FALSE(kept.errors.empty());
    // "plain" is the first entry of the image, so its message comes first. The links and the FIFO
    // still cause errors of their own after it.
    EXPECT_EQ(kept.errors[0], std::make_pair(std::string("plain"), out_ + "/plain exists and is not replaced"));
    EXPECT_EQ(readFile(out_ + "/plain"), bytesOf("old"));
    // The rule protects files: a folder that exists already is entered and new files are added to
    // it.
    EXPECT_EQ(readFile(out_ + "/real/r"), bytesOf("in real"));
    // The simple style needs no qlay.dir, so the FIFO of that name does not stand in the way this
    // time.
    EXPECT_EQ(readFile(out_ + "/piped/p"), bytesOf("no record"));
}

TEST_F(ExtractTreeTest, NoClobberOnTheCommandLine) {
    ImageBuilder b;
    b.addFile(b.root(), "a", "new a");
    b.addFile(b.root(), "b", "new b");
    const std::string img = image(b);
    fs::create_directories(out_);
    writeFile(out_ + "/a", bytesOf("old a"));
    const CliResult tree = runCli({"extract", "-R", "-n", img, out_});
    // Keeping an old file counts as a failure in the status, so a script can tell that the tree is
    // incomplete.
    EXPECT_EQ(tree.status, 1);
    EXPECT_EQ(tree.err, "ondrel-cli: a: " + out_ + "/a exists and is not replaced\n");
    EXPECT_EQ(readFile(out_ + "/a"), bytesOf("old a"));
    EXPECT_EQ(readFile(out_ + "/b"), bytesOf("new b"));
    for (const std::string& target : {out_ + "/a", out_}) {  // a file, or a folder holding the name
        const CliResult one = runCli({"extract", "--no-clobber", img, "a", target});
        EXPECT_EQ(one.status, 1);
        // Both targets lead to the same PC file and the same message. It lacks the QL path that
        // the tree's message carries, as there is just one source.
        EXPECT_EQ(one.err, "ondrel-cli: " + out_ + "/a exists and is not replaced\n");
        EXPECT_EQ(readFile(out_ + "/a"), bytesOf("old a"));
    }
    // -n has no effect on a name that is still free.
    EXPECT_EQ(runCli({"extract", "-n", img, "a", out_ + "/c"}).status, 0);
    EXPECT_EQ(runCli({"extract", img, "a", out_ + "/a"}).status, 0);  // replaced by default
    EXPECT_EQ(readFile(out_ + "/a"), bytesOf("new a"));
    const CliResult help = runCli({"extract", "--help"});
    EXPECT_NE(help.out.find("existing files are replaced unless -n is given"), std::string::npos) << help.out;
}

// A device or FIFO that the user names as the target is written in place,
// as the one exception to what a tree refuses.
TEST_F(ExtractTreeTest, AnExplicitTargetMayBeADeviceOrAFifo) {
    ImageBuilder b;
    b.addFile(b.root(), "a", "through the pipe");
    const std::string img = image(b);
    EXPECT_EQ(runCli({"extract", img, "a", "/dev/null"}).status, 0);
    fs::create_directories(out_);
    const std::string fifo = out_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing waits until someone opens it for reading, so the reader has to
    // run in a thread of its own before the extraction starts.
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    const CliResult r = runCli({"extract", img, "a", fifo});
    // The reader ends when the writer closes the FIFO. Joining it first makes the access to
    // "received" below free of a race.
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, "through the pipe");
}

// A second thread swaps folders of the tree for links to an outside folder,
// and back, while the tree is written: nothing ever lands outside.
TEST_F(ExtractTreeTest, FoldersSwappedForLinksMidRunSendNothingOutside) {
    ImageBuilder b;
    const auto sub = b.addDir(b.root(), "sub");
    const auto deep = b.addDir(sub, "deep");
    // With 150 files in each of the two folders, a run lasts long enough for swaps to fall in the
    // middle of it.
    for (int i = 0; i < 150; ++i) {
        b.addFile(sub, "f" + std::to_string(i), std::string(200, 's'));
        b.addFile(deep, "g" + std::to_string(i), std::string(200, 'd'));
    }
    const Bytes img = b.build();
    const std::string outside = base_ + "/outside";
    fs::create_directory(outside);
    for (int round = 0; round < 12; ++round) {
        fs::remove_all(out_);
        fs::create_directory(out_);
        std::atomic<bool> done{false};
        std::thread swapper([&] {
            // Each swap moves the folder aside, plants a link in its place,
            // then puts the folder back.
            auto swap = [&](const std::string& path) {
                // The rename fails as long as the export has not made the folder yet. The link is
                // then planted in the free place, and "moved" records that there is nothing to put
                // back.
                const bool moved = ::rename(path.c_str(), (path + ".held").c_str()) == 0;
                if (::symlink(outside.c_str(), path.c_str()) == 0) {
                    // Leaves the link standing for a moment, so that the export has a chance to
                    // run into it.
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                    ::unlink(path.c_str());
                }
                if (moved) ::rename((path + ".held").c_str(), path.c_str());
            };
            while (!done) {
                swap(out_ + "/sub");
                swap(out_ + "/sub/deep");
            }
        });
        const RecordedRun run = exportInto(img, out_, round % 2 == 0 ? 1 : 7);
        done = true;
        swapper.join();
        // The check waits until the swapper has been joined. Nothing can change any more, and a
        // failing ASSERT does not leave the test with a running thread, whose destructor would end
        // the program.
        ASSERT_TRUE(fs::is_empty(outside)) << "round " << round;
        // A run may lose a folder whose name was a link when the export reached it. An error for a
        // single file is not accepted: once a folder has been entered, its files go into it
        // wherever its name points by then.
        for (const auto& [path, message] : run.errors) {
            EXPECT_TRUE(path == "sub" || path == "sub/deep") << path << ": " << message;
        }
    }
}

// When several entries start at the same cluster, the first in the order of the walk gets the data
// and the others are reported.
TEST_F(ExtractTreeTest, OneChainNamedTwiceIsWrittenOnce) {
    ImageBuilder b;
    const auto first = b.addFile(b.root(), "first", std::string(3000, 'f'));
    const auto dir = b.addDir(b.root(), "dir");
    const auto again = b.addFile(dir, "again", std::string(3000, 'a'));
    const auto third = b.addFile(b.root(), "third", std::string(10, 't'));
    b.addFile(b.root(), "own", "own data");
    Bytes img = b.build();
    // The word at offset 58 of an entry holds its first cluster. Both entries keep their own
    // lengths, 3000 and 10, so the match rests on where the chain starts and not on its size.
    for (const auto node : {again, third}) setWord(img, b.entryOffset(node) + 58, b.chain(first)[0]);

    const RecordedRun run = exportInto(img, out_);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"dir/again", "its data are those of first, which is written once"},
        {"third", "its data are those of first, which is written once"},
    };
    EXPECT_EQ(run.errors, expected);
    // The map lists files alone, so the folder "dir" would not show here even though nothing was
    // written into it.
    EXPECT_EQ(written(), (std::map<std::string, Bytes>{{"first", Bytes(3000, 'f')}, {"own", bytesOf("own data")}}));

    // The ZIP export refuses them alike.
    const CliResult zip = runCli({"zip", writeFile(base_ + "/shared.win", img), base_ + "/out.zip"});
    EXPECT_EQ(zip.status, 1);
    EXPECT_NE(zip.err.find("ondrel-cli: dir/again: its data are those of first, which is written once\n"),
              std::string::npos)
        << zip.err;
}

// Past the 159 records of a qlay.dir each file is refused before it is
// written, and each is named on its own line, equal QL names as well.
TEST_F(ExtractTreeTest, FilesPastTheLastQLayRecordAreEachRefusedOnce) {
    ImageBuilder b;
    for (int i = 0; i < 158; ++i) b.addFile(b.root(), "f" + std::to_string(i), "x");
    // 158 files leave room for one more record, so the first "dup" takes the last one and the
    // other two find the directory full.
    for (int i = 0; i < 3; ++i) b.addFile(b.root(), "dup", "d");
    const CliResult r = runCli({"extract", "-R", "--style", "qlay", image(b), out_});
    EXPECT_EQ(r.status, 1);
    const std::string line = "ondrel-cli: dup: Full QLay directory: " + out_ + "/qlay.dir\n";
    std::size_t lines = 0;
    // Both refusals read exactly alike, so the occurrences are counted. A single search would not
    // notice if one of them were missing.
    for (std::size_t at = r.err.find(line); at != std::string::npos; at = r.err.find(line, at + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << r.err;
    EXPECT_NE(r.out.find("extracted 159 files (159 bytes) in 0 folders into " + out_ + ", 2 errors"), std::string::npos)
        << r.out;
    const auto files = written();
    EXPECT_EQ(files.size(), 160u);  // 159 files and qlay.dir
    EXPECT_EQ(files.at("qlay.dir").size(), 159u * 64);
    // This is the name the second "dup" would have been given, so its absence shows that the
    // refusal came before the writing.
    EXPECT_FALSE(files.count("dup~2"));
}

TEST_F(ExtractTreeTest, FilesAndFoldersTakeTheirQlUpdateDate) {
    constexpr std::int64_t kFileTime = 1000000000;  // 2001-09-09
    constexpr std::int64_t kFolderTime = 900000000;
    ImageBuilder b;
    FileSpec dated;
    dated.name = "dated";
    dated.data = bytesOf("d");
    // QL dates count from an epoch of their own, so the offset is added to turn Unix seconds into
    // the value stored in the entry.
    dated.updateDate = static_cast<std::uint32_t>(kFileTime + kQlEpochToUnix);
    const auto dir = b.addDir(b.root(), "dir");
    b.addFile(dir, dated);
    b.addFile(dir, "undated", "u");  // date 0
    // The update date is the big-endian long at offset 52, and a directory's entry holds it in the
    // same place as a file's.
    b.patchEntry(dir, [](QdosHeader& e) {
        putBe32(e.bytes().data() + 52, static_cast<std::uint32_t>(kFolderTime + kQlEpochToUnix));
    });
    // The 5 seconds allow for a file time that is a little coarser than, or behind, the clock read
    // here.
    const std::int64_t before = static_cast<std::int64_t>(::time(nullptr)) - 5;
    ASSERT_EQ(runCli({"extract", "-R", "--style", "qlay+qemul", image(b), out_}).status, 0);
    auto modified = [](const std::string& path) {
        struct stat st {};
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return static_cast<std::int64_t>(st.st_mtime);
    };
    EXPECT_EQ(modified(out_ + "/dir/dated"), kFileTime);
    // Creating a file changes the time of the folder around it, so the folder's date holds only if
    // it is set after everything inside has been written.
    EXPECT_EQ(modified(out_ + "/dir"), kFolderTime);
    // A date of 0 means none is known, so the file keeps the time at which it was written.
    EXPECT_GE(modified(out_ + "/dir/undated"), before);
}

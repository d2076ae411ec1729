// Naming what you want and exact answers: typed paths with escapes in any
// charset, names printed so they can be typed back, no control character
// from a container reaching the terminal, check's exit statuses for refused
// headers, and extraction into an existing folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "browser/messages.h"
#include "container/bytes.h"
#include "container/path_text.h"
#include "extraction/qemul_header.h"
#include "extraction/qlay_directory.h"
#include "tests/support/cli_run.h"
#include "tests/support/demo_image.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"

using namespace ondrel;
using namespace ondrel::test;
using namespace std::literals;
namespace fs = std::filesystem;

namespace {

const std::string kHostile = "esc\x1B[2J\x07\x7F\x9B";  // clears the screen, rings, DEL, CSI

// Names that hold '/', '\', é in either set, a QL code without a character,
// control characters; a directory whose name holds '/'.
Bytes namesImage() {
    ImageBuilder b;
    b.addFile(b.root(), "a/b", "slash");
    b.addFile(b.root(), "back\\slash", "back");
    b.addFile(b.root(), "caf\xE9", "windows");  // é in Windows-1252
    b.addFile(b.root(), "caf\x83", "qlq");      // é in the QL set
    b.addFile(b.root(), "k\xC5", "the key!");   // no character in the QL set, Å in Windows-1252
    b.addFile(b.root(), kHostile, "x\x1B]0;title\x07y\tz\r\n");
    const auto dir = b.addDir(b.root(), "dir/s");
    b.addFile(dir, "inner", "in");
    b.addFile(dir, kHostile + "2", "hostile inside");
    FileSpec doc;
    doc.name = "doc";
    doc.data = quillDocument("Hi\x1B[2J there\0"sv);
    b.addFile(dir, doc);
    return b.build();
}

// Every byte a terminal could take as a control: below 32 except those
// allowed, 127, and the C1 controls in UTF-8.
std::string controlsIn(const std::string& text, std::string_view allowed = "\n") {
    std::string found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool c1 = b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (((b < 32 || b == 127) && allowed.find(static_cast<char>(b)) == std::string_view::npos) || c1) {
            found += "[" + std::to_string(b) + " at " + std::to_string(i) + "]";
        }
    }
    return found;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

TEST(TypedPaths, EscapesAndEveryCharsetFindTheFile) {
    TempImage image(namesImage());
    struct Case {
        std::string path;
        const char* charset;
        std::string data;  // what view --as text shows; "" for no such entry
    };
    const std::vector<Case> cases = {
        {"/a\\/b", "windows-1252", "slash"},
        {"a\\/b", "ql", "slash"},
        {"a/b", "windows-1252", ""},  // a file "a" holding "b": there is none
        {"back\\\\slash", "windows-1252", "back"},
        {"back\\slash", "windows-1252", "back"},  // a backslash before another letter stands for itself
        {"caf\xC3\xA9", "windows-1252", "windows"},
        {"caf\xC3\xA9", "ql", "qlq"},  // the chosen set comes first
        {"caf\\x83", "windows-1252", "qlq"},
        {"/caf\\xE9", "ql", "windows"},
        {"k\xC3\x85", "ql", "the key!"},  // Å: the QL code 0xC5 through Windows-1252
        {"k\\xc5", "ql", "the key!"},
        {"dir\\/s/inner", "windows-1252", "in"},
        {"//dir\\/s//inner", "ql", "in"},
        {"dir/s/inner", "windows-1252", ""},
    };
    // cat finds files as view does.
    for (const Case& c : cases) {
        for (const CliResult& r : {runCli({"view", "--as", "text", "--charset", c.charset, image.path(), c.path}),
                                   runCli({"cat", "--charset", c.charset, image.path(), c.path})}) {
            if (c.data.empty()) {
                EXPECT_EQ(r.status, 1) << c.path;
                EXPECT_EQ(r.err, "ondrel-cli: no such entry: " + c.path + "\n");
            } else {
                EXPECT_EQ(r.status, 0) << c.path << ": " << r.err;
                EXPECT_EQ(r.out, c.data) << c.path;
            }
        }
    }
    // ls of "/" is the root.
    EXPECT_EQ(runCli({"ls", image.path(), "/"}).out, runCli({"ls", image.path()}).out);
}

TEST(TypedPaths, WhatLsFindAndCheckPrintCanBeTypedBack) {
    TempImage image(namesImage());
    const std::string expectedWindows =
        "a\\/b\nback\\\\slash\ncaf\xC3\xA9\ncaf\xC6\x92\nk\xC3\x85\nesc\\x1B[2J\\x07\\x7F\xE2\x80\xBA\ndir\\/s\n"
        "dir\\/s/inner\ndir\\/s/esc\\x1B[2J\\x07\\x7F\xE2\x80\xBA"
        "2\ndir\\/s/doc\n";
    EXPECT_EQ(runCli({"ls", "-R", image.path()}).out, expectedWindows);
    const std::string qlListing = runCli({"ls", "-R", "--charset", "ql", image.path()}).out;
    EXPECT_NE(qlListing.find("k\\xC5\n"), std::string::npos) << qlListing;
    EXPECT_NE(qlListing.find("caf\\xE9\n"), std::string::npos) << qlListing;
    for (const char* charset : {"windows-1252", "ql"}) {
        const std::vector<std::string> listed = lines(runCli({"ls", "-R", "--charset", charset, image.path()}).out);
        ASSERT_EQ(listed.size(), 10u);
        std::set<std::string> found;
        for (const std::string& path : listed) {
            const CliResult r = runCli({"info", "--charset", charset, image.path(), path});
            EXPECT_EQ(r.status, 0) << charset << " " << path << ": " << r.err;
            found.insert(r.out);
        }
        EXPECT_EQ(found.size(), listed.size()) << charset << ": two printed paths led to one entry";
    }
    // A directory typed as printed lists its entries under the printed name.
    EXPECT_EQ(runCli({"ls", image.path(), "/dir\\/s"}).out,
              "dir\\/s/inner\ndir\\/s/esc\\x1B[2J\\x07\\x7F\xE2\x80\xBA"
              "2\ndir\\/s/doc\n");
    // find prints the paths as ls does; check names them the same way.
    EXPECT_EQ(runCli({"find", image.path(), "*"}).out, expectedWindows);
    const CliResult check = runCli({"check", image.path()});
    EXPECT_NE(check.out.find("warning: dir\\/s/inner: "), std::string::npos) << check.out;
    // JSON keeps the names as stored.
    const auto json = nlohmann::json::parse(runCli({"ls", "-R", "--json", image.path()}).out);
    EXPECT_EQ(json[0]["name"], "a/b");
    EXPECT_EQ(json[7]["path"], "dir/s/inner");
    EXPECT_EQ(json[5]["name"], "esc\x1B[2J\x07\x7F\xE2\x80\xBA");
}

TEST(TerminalSafety, NoControlFromTheContainerReachesTheTerminal) {
    TempImage image(namesImage());
    const std::string inDir = "dir\\/s/esc\\x1B[2J\\x07\\x7F\\x9B2";
    struct Case {
        std::vector<std::string> args;
        std::string_view allowed;  // control bytes standard output may hold
    };
    const std::vector<Case> cases = {
        {{"ls", "-R", "IMG"}, "\n"},
        {{"ls", "-l", "--charset", "ql", "IMG", "dir\\/s"}, "\n"},
        {{"find", "IMG", "*esc*"}, "\n"},
        {{"info", "IMG", "esc\\x1B[2J\\x07\\x7F\\x9B"}, "\n"},
        {{"info", "IMG", inDir}, "\n"},
        {{"check", "IMG"}, "\n"},
        {{"view", "--as", "text", "IMG", "esc\\x1B[2J\\x07\\x7F\\x9B"}, "\n\t\r"},
        {{"view", "IMG", "esc\\x1B[2J\\x07\\x7F\\x9B"}, "\n\t\r"},  // the caption names it on stderr
        {{"view", "--as", "quill", "IMG", "dir\\/s/doc"}, "\n\t\r"},
        {{"view", "--as", "hex", "IMG", inDir}, "\n\t\r"},
        {{"view", "IMG", "esc\x1B[2J"}, "\n"},  // an error quoting the typed name
        {{"extract", "IMG", "esc\\x1B[2J\\x07\\x7F\\x9B", "/nonexistent/esc\x1B[2J"}, "\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        for (std::string& a : args) {
            if (a == "IMG") a = image.path();
        }
        const CliResult r = runCli(args);
        EXPECT_EQ(controlsIn(r.out, c.allowed), "") << args[0] << " " << args.back() << ": " << r.out;
        EXPECT_EQ(controlsIn(r.err), "") << args[0] << " " << args.back() << ": " << r.err;
    }
    EXPECT_EQ(runCli({"view", "--as", "text", image.path(), "esc\\x1B[2J\\x07\\x7F\\x9B"}).out,
              "x\\x1B]0;title\\x07y\tz\r\n");
    // cat writes the data unchanged.
    EXPECT_EQ(runCli({"cat", image.path(), "esc\\x1B[2J\\x07\\x7F\\x9B"}).out, "x\x1B]0;title\x07y\tz\r\n");

    // The errors of a tree's extraction and of a ZIP archive name a damaged
    // file as safely, and name paths as find prints them, escapes and all.
    ImageBuilder b;
    const auto bad = b.addFile(b.root(), kHostile, std::string(1000, 'z'));
    const auto slash = b.addDir(b.root(), "d/ir");
    const auto badInSlash = b.addFile(slash, "d/ir_x", std::string(3000, 'z'));
    const auto backslash = b.addDir(b.root(), "a\\b");
    for (int i = 0; i < 9; ++i) b.addFile(backslash, "a\\b_" + std::to_string(i), "x");
    Bytes bytes = b.build();
    setMapEntry(bytes, b.chain(bad).front(), 60000);
    setMapEntry(bytes, b.chain(badInSlash).front(), 60000);
    setMapEntry(bytes, b.chain(backslash).front(), 60000);  // its last entries lie beyond the map
    TempImage damaged(bytes);
    EXPECT_EQ(runCli({"find", damaged.path(), "d\\/ir_x"}).out, "d\\/ir/d\\/ir_x\n");
    const std::vector<std::vector<std::string>> runs = {{"extract", "-R", damaged.path(), damaged.file("tree")},
                                                        {"zip", damaged.path(), damaged.file("tree.zip")}};
    for (const auto& args : runs) {
        const CliResult r = runCli(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("ondrel-cli: esc\\x1B[2J\\x07\\x7F"), std::string::npos) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find("ondrel-cli: d\\/ir/d\\/ir_x: "), std::string::npos) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find("ondrel-cli: a\\\\b: "), std::string::npos) << args[0] << ": " << r.err;
        EXPECT_EQ(controlsIn(r.err), "") << args[0] << ": " << r.err;
    }
}

TEST(TerminalSafety, OneFunctionEscapesControlsAndBrokenUtf8) {
    struct Case {
        std::string in;
        bool keepLayout;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"plain caf\xC3\xA9 \xE2\x82\xAC", false, "plain caf\xC3\xA9 \xE2\x82\xAC"},
        {"a\x1B[2Jb", false, "a\\x1B[2Jb"},
        {"t\ta\r\nb", false, "t\\x09a\\x0D\\x0Ab"},
        {"t\ta\r\nb", true, "t\ta\r\nb"},
        {"del\x7F", true, "del\\x7F"},
        {"c1 \xC2\x9B \xC2\xA0", false, "c1 \\x9B \xC2\xA0"},
        {"raw \x9B \xFF", false, "raw \\x9B \\xFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(TerminalSafe(c.in, c.keepLayout), c.out) << c.in;
}

TEST(CliCheck, RefusedHeadersExit2AsEveryOtherCommandRefusesThem) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const std::vector<Case> cases = {
        {"0 sectors per cluster", [](Bytes& b) { setWord(b, 34, 0); }},
        {"0 clusters", [](Bytes& b) { setWord(b, 42, 0); }},
        {"medium name length 21", [](Bytes& b) { setWord(b, 4, 21); }},
        {"interleave with its top bit", [](Bytes& b) { b[32] = 0x80; }},
        {"free count of every cluster", [](Bytes& b) { setWord(b, 44, 8); }},
        {"0 sectors per map", [](Bytes& b) { setWord(b, 46, 0); }},
        {"0 maps", [](Bytes& b) { setWord(b, 48, 0); }},
        {"root beyond the last cluster", [](Bytes& b) { setWord(b, 52, 8); }},
        {"root length 63", [](Bytes& b) { setLong(b, 54, 63); }},
        {"40 bytes of a header", [](Bytes& b) { b.resize(40); }},
        {"not QLWA", [](Bytes& b) { b[3] = 'B'; }},
    };
    const std::string refused = "ondrel-cli: Not a QXL.WIN-formatted file !\n";
    for (const Case& c : cases) {
        Bytes bytes = minimalHeader(1, 8);
        c.damage(bytes);
        TempImage image(bytes);
        const CliResult check = runCli({"check", image.path()});
        EXPECT_EQ(check.status, 2) << c.what;
        EXPECT_EQ(check.err, refused) << c.what;
        const CliResult ls = runCli({"ls", image.path()});
        EXPECT_EQ(ls.status, 1) << c.what;
        EXPECT_EQ(ls.err, refused) << c.what;
    }
    TempImage sound(minimalHeader(1, 8));
    EXPECT_NE(runCli({"check", sound.path()}).status, 2);
}

TEST(ExtractIntoFolder, AnExistingFolderTakesTheFileUnderItsPcName) {
    LanguageScope english(kEnglish);
    ImageBuilder b;
    const FileSpec exe = executable("prog_exe", bytesOf("\x4E\x75"), 256);
    const auto node = b.addFile(b.root(), exe);
    b.addFile(b.root(), "caf\x83/x", "ql name");
    b.addFile(b.root(), "qlay.dir", "data");  // a name that must not take the place of the folder's qlay.dir
    TempImage image(b.build());
    const auto qemul = QEmulHeaderBytes(b.entry(node));
    Bytes withHeader(qemul.begin(), qemul.end());
    withHeader.insert(withHeader.end(), exe.data.begin(), exe.data.end());
    struct Case {
        std::vector<std::string> options;
        std::string path;
        std::string folderSuffix;  // after the folder's name
        std::map<std::string, Bytes> files;
        std::string record;  // the name qlay.dir's one record holds, "" for no qlay.dir
    };
    const std::vector<Case> cases = {
        {{}, "prog_exe", "", {{"prog_exe", exe.data}}, ""},
        {{"--style", "qemul"}, "prog_exe", "/", {{"prog_exe.QEM", withHeader}}, ""},
        {{"--style", "qlay+qemul"}, "prog_exe", "", {{"prog_exe", exe.data}, {"prog_exe.QEM", withHeader}}, "prog_exe"},
        {{"--charset", "ql"}, "café\\/x", "", {{"caf\xC3\xA9_x", bytesOf("ql name")}}, ""},
        {{"--style", "qlay"},
         "qlay.dir",
         "",
         {{"qlay.dir~2", bytesOf("data")}},
         "qlay.dir~2"},  // as extract -R names it
    };
    for (const Case& c : cases) {
        const std::string folder = image.file("into");
        fs::remove_all(folder);
        fs::create_directory(folder);
        std::vector<std::string> args{"extract"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {image.path(), c.path, folder + c.folderSuffix});
        const CliResult r = runCli(args);
        ASSERT_EQ(r.status, 0) << c.path << ": " << r.err;
        std::map<std::string, Bytes> files;
        for (const auto& e : fs::directory_iterator(folder)) {
            if (e.path().filename() != kQLayDirName) files[e.path().filename().string()] = readFile(e.path().string());
        }
        EXPECT_EQ(files, c.files) << c.path;
        EXPECT_EQ(fs::exists(folder + "/" + kQLayDirName), !c.record.empty()) << c.path;
        if (!c.record.empty()) {
            const Bytes q = readFile(folder + "/" + kQLayDirName);
            ASSERT_EQ(q.size(), 64u);
            EXPECT_EQ(EntryName(QdosHeader(q.data())), c.record);
        }
    }
}

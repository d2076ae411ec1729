// ondrel-cli info, end to end on a container built to the reports' example.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "browser/messages.h"
#include "cli/cli.h"
#include "tests/support/cli_run.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"
#include "tests/support/win1_image.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// Runs info against one container, built once for the suite because the tests read it and leave it
// unchanged. Tests pass a whole argument list to runCli and check the status and output it
// returns, against fixed text or against a second run. An image made for one test goes into the
// same directory, which the suite's teardown removes. The language member is not static, so it is
// constructed afresh with the fixture object gtest makes for each test.
class CliInfo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = makeTempDir("cli_info");
        path_ = writeFile(dir_ + "/win1.win", win1Image());
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
    static std::string dir_;
    static std::string path_;
    LanguageScope english_{kEnglish};
};
std::string CliInfo::dir_;
std::string CliInfo::path_;

}  // namespace

TEST_F(CliInfo, ContainerReport) {
    // The figures hang together: 800 clusters of 512 bytes make 409600, and 300 free ones make
    // 153600. The root's 1536 bytes are 24 slots of 64, the first being the directory's own
    // header, hence at most 23.
    const std::string report =
        "Information on the root directory :\n"
        "Length: 1536\n"
        "Number of files & subdirectories: at most 23\n"
        "\n"
        "\n"
        "Information on the QXL.WIN (QLWA) file\n"
        "Name: WIN1\n"
        "Full name: WIN1                \n"
        "Update check: 466:86\n"
        "\n"
        "Total size (bytes): 409600\n"
        "Free (bytes): 153600\n"
        "\n"
        "Cluster size (bytes): 512\n"
        "Number of clusters: 800\n"
        "Number of free clusters: 300\n";
    const CliResult r = runCli({"info", path_});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, report);
    EXPECT_EQ(r.err, "");

    const CliResult listed = runCli({"info", "--listed", path_});
    std::string expected = report;
    // --listed puts the exact count in place of the upper bound and must change nothing else. The
    // 10 is the length of "at most 23"; should that text leave the report, find returns npos and
    // replace throws.
    expected.replace(expected.find("at most 23"), 10, "17");
    EXPECT_EQ(listed.out, expected);
}

TEST_F(CliInfo, FileReports) {
    // For an entry the length leaves out the 64-byte header, so dir's 576 bytes are 9 slots and
    // the bound is 9, with no slot taken off as for the root.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"exe"}, "File type: executable (#1)\nLength: 1024\nData zone size: 512\n"},
        {{"--lang", "fr", "exe"}, "Type de fichier: exécutable (#1)\nLongueur: 1024\nTaille zone données: 512\n"},
        {{"dir"}, "File type: directory (#255)\nLength: 576\nNumber of files & subdirectories: at most 9\n"},
        {{"--listed", "dir"}, "File type: directory (#255)\nLength: 576\nNumber of files & subdirectories: 2\n"},
        {{"--lang", "en", "odd"}, "File type: unknown (#7)\nLength: 136\n"},
        {{"--listed", "dir/dir_b"}, "File type: data (#0)\nLength: 1\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"info"};
        // The last word of a row is the entry and the words before it are options, so the image
        // path goes between: --lang fr exe runs as info --lang fr IMAGE exe.
        args.insert(args.end(), c.args.begin(), c.args.end() - 1);
        args.push_back(path_);
        args.push_back(c.args.back());
        const CliResult r = runCli(args);
        EXPECT_EQ(r.status, 0) << c.args.back() << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args.back();
    }
    // The language is the run's own: the next run is English again.
    EXPECT_EQ(runCli({"info", path_, "odd"}).out, "File type: unknown (#7)\nLength: 136\n");
}

TEST_F(CliInfo, Errors) {
    // A path that goes on below a file, as exe/below does, is reported like a missing name. --lang
    // also governs the system's reason at the end of the message.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"info", path_, "nothing"}, 1, "ondrel-cli: no such entry: nothing\n"},
        {{"info", path_, "exe/below"}, 1, "ondrel-cli: no such entry: exe/below\n"},
        {{"info", "--lang", "fr", dir_ + "/missing.win"},
         1,
         "ondrel-cli: Impossible d'ouvrir ce fichier: " + dir_ + "/missing.win: Aucun fichier ou dossier de ce nom\n"},
        {{"info", dir_ + "/missing.win"},
         1,
         "ondrel-cli: Unable to open file: " + dir_ + "/missing.win: No such file or directory\n"},
        {{"info", dir_}, 1, "ondrel-cli: Unable to open file: " + dir_ + ": Is a directory\n"},
    };
    for (const auto& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // A language the command does not accept is a usage error, status 2, where the failures above
    // give 1. The wording of its message is not pinned here.
    const CliResult usage = runCli({"info", "--lang", "de", path_});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
}

TEST_F(CliInfo, NamesMatchAsStoredOrAsUtf8) {
    ImageBuilder b;
    b.addFile(b.root(), "caf\xE9", "x", 2);
    const std::string path = writeFile(dir_ + "/accent.win", b.build());
    // The entry's name holds the single byte E9. The first spelling is that byte, the second is é
    // in UTF-8, and both must reach the same entry.
    for (const std::string name : {"caf\xE9", "caf\xC3\xA9"}) {
        const CliResult r = runCli({"info", path, name});
        EXPECT_EQ(r.out, "File type: relogeable (#2)\nLength: 1\n") << r.err;
        EXPECT_EQ(runCli({"cat", path, name}).out, "x");
    }
}

// --json: the same lines, and the medium the report is on.
TEST_F(CliInfo, JsonCarriesTheLinesAndTheMedium) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", path_}, std::vector<std::string>{"info", "--lang", "fr", path_, "exe"}}) {
        const CliResult text = runCli(args);
        std::vector<std::string> withJson = args;
        withJson.insert(withJson.begin() + 1, "--json");
        const CliResult json = runCli(withJson);
        ASSERT_EQ(json.status, 0) << json.err;
        const auto document = nlohmann::json::parse(json.out);
        EXPECT_EQ(document.at("medium"), "qxlwin");
        std::string joined;
        // This gives back the text report only if the elements carry no newline of their own and
        // blank lines are kept as empty strings.
        for (const auto& line : document.at("lines")) joined += line.get<std::string>() + "\n";
        EXPECT_EQ(joined, text.out);
    }
}

TEST(CliInfoJson, ControlsOfTheMediumNameAreEscaped) {
    // DEL and Windows-1252's undefined 0x81 (a C1 control) in the medium's
    // name: escaped as \u00XX, as every JSON string of the command line.
    Geometry g;
    g.mediumName = "M\x7F\x81";
    ImageBuilder b(g);
    b.addFile(b.root(), "a", "x");
    TempImage image(b.build());
    const CliResult r = runCli({"info", "--json", image.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The raw literal keeps the backslashes, so the escapes are looked for as written. The closing
    // quote pins that the line ends with the name, without padding.
    EXPECT_NE(r.out.find(R"(Name: M\u007f\u0081")"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x7F'), std::string::npos);
    EXPECT_EQ(r.out.find("\xC2\x81"), std::string::npos);
}

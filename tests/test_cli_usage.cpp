// ondrel-cli as users of unzip, bsdtar and cp expect it: directories refused
// where a file is wanted, the last argument required, errors with the
// system's reason, usage errors with the command's own usage line, paths
// found regardless of letter case, JSON for info, check and find, the
// language from the environment, and a ZIP archive on standard output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/cli_run.h"
#include "tests/support/demo_image.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

namespace fs = std::filesystem;

// The whole suite runs in English whatever the machine's locale says; the
// test of the environment's language sets it itself.
class EnglishEnvironment : public ::testing::Environment {
public:
    // GoogleTest calls this once, before the first test runs, so every test starts with none of
    // the three variables set.
    void SetUp() override {
        // Each of the three has to go, since a French value left in one of them could turn the
        // expected English texts French. The language test clears the same three after each of its
        // cases and so comes back to this state.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
    }
};
// GoogleTest owns the environment once it is added and deletes it itself, so it must not be
// deleted here. The constant exists to give the call a place at namespace scope, where it runs
// during initialization, ahead of the tests.
const auto* const kEnglishEnvironment = ::testing::AddGlobalTestEnvironment(new EnglishEnvironment);

// Without a line feed, find returns npos and substr then gives the whole text, so "abc" stays
// "abc" and an empty text stays empty. The line feed itself is left out of the result.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// GoogleTest builds a new fixture for each test, so each one gets its own copy of the demo
// container and what one test writes beside it does not reach the next.
class CliUsage : public ::testing::Test {
protected:
    TempImage image_{demoImage()};
};

}  // namespace

// A refusal is status 1 with nothing on standard output. The whole of standard error is compared,
// so an extra line or a partial listing would fail the test.
TEST_F(CliUsage, ADirectoryIsRefusedWhereAFileIsWanted) {
    const std::string img = image_.path();
    // view appears twice because --as hex names the format by hand and must still refuse a
    // directory, just as the automatic choice does. extract is given a target here, so that it
    // fails on the directory and not on a missing argument.
    const std::vector<std::vector<std::string>> cases = {
        {"cat", img, "docs"},
        {"view", img, "docs"},
        {"view", "--as", "hex", img, "docs"},
        {"quill", "--to", "txt", img, "docs"},
        {"extract", img, "docs", image_.file("out")},
    };
    for (const auto& args : cases) {
        const CliResult r = runCli(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err, "ondrel-cli: docs is a directory (use extract -R)\n") << args[0];
    }
    // The refusal has to come before the target is created; even an empty file left at that path
    // would fail here.
    EXPECT_FALSE(fs::exists(image_.file("out")));
}

// The one argument after IMAGE is OUT or TARGET; when it names an entry, it
// is an OUT or TARGET forgotten, and nothing is written under its name.
TEST_F(CliUsage, TheLastArgumentIsRequired) {
    const std::string img = image_.path();
    struct Case {
        std::vector<std::string> args;
        std::string error;  // the first line
    };
    // The longer message depends on the argument naming an entry. In the first case docs stands
    // where OUT belongs, since PATH is optional for zip, and with -R it stands where TARGET
    // belongs. In the last case boot is taken as the path to extract, so the message stays short.
    const std::vector<Case> cases = {
        {{"zip", img, "docs"},
         "ondrel-cli: OUT is required: docs is an entry of " + img + " (an archive of that name: ./docs)"},
        {{"zip", img}, "ondrel-cli: OUT is required"},
        {{"extract", "-R", img, "docs"},
         "ondrel-cli: TARGET is required: docs is an entry of " + img + " (a folder of that name: ./docs)"},
        {{"extract", img, "boot"}, "ondrel-cli: TARGET is required"},
    };
    const fs::path before = fs::current_path();
    // The tests below use relative names. Working in the container's own folder makes a stray docs
    // land there, where the check after the loop looks for it.
    fs::current_path(fs::path(img).parent_path());
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(firstLine(r.err), c.error);
        // The second line must begin with the usage of the same command. Calling rfind with
        // position 0 gives 0 just when the text starts with the prefix, so the options and help
        // hint after it are free. If there were no line feed, npos + 1 would wrap to 0 and the
        // error line itself would be compared, which fails.
        EXPECT_EQ(r.err.substr(r.err.find('\n') + 1).rfind("usage: ondrel-cli " + c.args[0] + " [OPTIONS] IMAGE ", 0),
                  0u)
            << r.err;
    }
    // This has to be checked before the next run, which creates a docs on purpose.
    EXPECT_FALSE(fs::exists("docs"));
    // Spelled as a PC path, the name is the archive's.
    EXPECT_EQ(runCli({"zip", "-q", img, "./docs"}).status, 0);
    EXPECT_TRUE(fs::is_regular_file("docs"));
    // The name is relative, so the removal comes before the return to the earlier directory. That
    // return matters because the current directory belongs to the whole process and later tests
    // would inherit the change.
    fs::remove("docs");
    fs::current_path(before);
}

TEST_F(CliUsage, ErrorsGiveTheSystemsReason) {
    const std::string img = image_.path();
    // This folder exists so that opening it as a container gives "Is a directory". The folder
    // called none is not created, which is what the two writing cases depend on.
    fs::create_directories(image_.file("folder"));
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The list is not const because the permission case is added below, when the user running the
    // tests allows it. The French case shows that both the message and the system's reason are
    // translated.
    std::vector<Case> cases = {
        {{"ls", image_.file("missing.win")},
         "ondrel-cli: Unable to open file: " + image_.file("missing.win") + ": No such file or directory\n"},
        {{"cat", image_.file("folder"), "boot"},
         "ondrel-cli: Unable to open file: " + image_.file("folder") + ": Is a directory\n"},
        {{"extract", img, "boot", image_.file("none/boot")},
         "ondrel-cli: Unable to write this file: " + image_.file("none/boot") + ": the folder " + image_.file("none") +
             " does not exist\n"},
        {{"quill", "--to", "txt", "-o", image_.file("none/l.txt"), img, "docs/docs_letter_doc"},
         "ondrel-cli: Unable to write this file: " + image_.file("none/l.txt") + ": the folder " + image_.file("none") +
             " does not exist\n"},
        {{"info", "--lang", "fr", image_.file("missing.win")},
         "ondrel-cli: Impossible d'ouvrir ce fichier: " + image_.file("missing.win") +
             ": Aucun fichier ou dossier de ce nom\n"},
    };
    // Root reads every file: a refused permission shows only for others.
    const std::string locked = image_.file("locked.win");
    // The permissions are taken from a copy, so that the cases that read the demo container itself
    // can still open it.
    fs::copy_file(img, locked);
    ::chmod(locked.c_str(), 0);
    if (::geteuid() != 0) {
        cases.push_back({{"ls", locked}, "ondrel-cli: Unable to open file: " + locked + ": Permission denied\n"});
    }
    // Failures met while running a well-formed command give status 1, as against 2 for the usage
    // errors tested elsewhere in this suite.
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.err, c.error);
    }
}

TEST_F(CliUsage, UsageErrorsNameTheFaultAndGiveTheCommandsUsage) {
    const std::string img = image_.path();
    struct Case {
        std::vector<std::string> args;
        std::string error;
        std::string usage;
    };
    // This line is expected as long as no command has been recognized. An unknown option placed
    // before ls still gets it, although a valid command follows; the same kind of option placed
    // after ls gets the usage of ls.
    const std::string general = "usage: ondrel-cli COMMAND [OPTIONS] IMAGE ...  (ondrel-cli --help lists the commands)";
    const std::vector<Case> cases = {
        {{"--bogus"}, "ondrel-cli: unknown option: --bogus", general},
        {{"-x", "ls", img}, "ondrel-cli: unknown option: -x", general},
        {{"frob", img}, "ondrel-cli: unknown command: frob", general},
        {{"cat", img},
         "ondrel-cli: PATH is required",
         "usage: ondrel-cli cat [OPTIONS] IMAGE PATH  (ondrel-cli cat --help tells more)"},
        {{"ls", "--bogus", img},
         "ondrel-cli: The following argument was not expected: --bogus",
         "usage: ondrel-cli ls [OPTIONS] IMAGE [PATH]  (ondrel-cli ls --help tells more)"},
        {{"zip", "-0", "-9", img, "a.zip"},
         "ondrel-cli: -0 excludes -9",
         "usage: ondrel-cli zip [OPTIONS] IMAGE [PATH] OUT  (ondrel-cli zip --help tells more)"},
        {{"umount"},
         "ondrel-cli: MOUNTPOINT is required",
         "usage: ondrel-cli umount [OPTIONS] MOUNTPOINT  (ondrel-cli umount --help tells more)"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        // Standard error is compared whole: one line for the fault, one for the usage, each ended
        // by a line feed, and nothing after them.
        EXPECT_EQ(r.err, c.error + "\n" + c.usage + "\n");
    }
}

// An exact name first, then the QL's case folding, as QDOS finds names; a
// backslash that finds nothing hints at '/'.
TEST(CliPaths, NamesAreFoundAsQdosFindsThem) {
    ImageBuilder b;
    const auto docs = b.addDir(b.root(), "Docs");
    // The order of these two calls matters. The names differ in letter case alone, and the one
    // added first takes the earlier slot, so a path that matches neither exactly has to give
    // "lower".
    b.addFile(docs, "Docs_Note", "lower");
    b.addFile(docs, "Docs_NOTE", "upper");
    b.addFile(b.root(), std::string("\x83t\x83_txt"), "accented");  // "été" in the QL set
    TempImage image(b.build());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // The first case shows that an exact match beats slot order: Docs_NOTE gives "upper" although
    // Docs_Note comes before it. Directory names are folded as well, and a leading slash changes
    // nothing. Docs/x\x41 holds a backslash but also a slash, and gets no hint.
    const std::vector<Case> cases = {
        {{"cat", image.path(), "Docs/Docs_NOTE"}, 0, "upper", ""},
        {{"cat", image.path(), "Docs/Docs_Note"}, 0, "lower", ""},
        {{"cat", image.path(), "docs/docs_note"}, 0, "lower", ""},  // the first in slot order
        {{"cat", image.path(), "/DOCS/DOCS_NOTE"}, 0, "lower", ""},
        {{"cat", "--charset", "ql", image.path(), "ÉTÉ_TXT"}, 0, "accented", ""},
        {{"cat", image.path(), "Docs\\Docs_Note"},
         1,
         "",
         "ondrel-cli: no such entry: Docs\\Docs_Note (QL paths use /)\n"},
        {{"cat", image.path(), "Docs/x\\x41"}, 1, "", "ondrel-cli: no such entry: Docs/x\\x41\n"},
        {{"cat", image.path(), "Docs/none"}, 1, "", "ondrel-cli: no such entry: Docs/none\n"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        // Every case runs cat, so the path, not the command, labels a failure.
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
    }
}

TEST_F(CliUsage, TheLanguageComesFromTheEnvironment) {
    struct Case {
        const char* variable;
        const char* value;
        bool french;
    };
    // The part before the underscore decides: fr_FR and fr_CA both give French, while de_DE falls
    // back to English.
    const std::vector<Case> cases = {
        {"LANG", "fr_FR.UTF-8", true},
        {"LANG", "de_DE.UTF-8", false},
        {"LC_MESSAGES", "fr_CA", true},
        {"LC_ALL", "C", false},  // LC_ALL first: English though LANG says French below
    };
    for (const Case& c : cases) {
        setenv(c.variable, c.value, 1);
        // With both variables set, French output would mean that LANG had been allowed to override
        // LC_ALL.
        if (std::string(c.variable) == "LC_ALL") setenv("LANG", "fr_FR.UTF-8", 1);
        const CliResult info = runCli({"info", image_.path(), "docs"});
        const CliResult check = runCli({"check", image_.path()});
        // The option has to win over the environment, so this run gives English in every case.
        const CliResult english = runCli({"info", "--lang", "en", image_.path(), "docs"});
        // The errors of a command that takes --lang follow it; cat has none.
        const CliResult infoError = runCli({"info", image_.path(), "nothing"});
        const CliResult catError = runCli({"cat", image_.path(), "nothing"});
        // Clearing comes after the last run of the case and before the next one. Otherwise
        // LANG=de_DE would still be set during the LC_MESSAGES case, and the French LANG of the
        // last case would leak into later tests.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        EXPECT_EQ(firstLine(info.out), c.french ? "Type de fichier: répertoire (#255)" : "File type: directory (#255)");
        // Just the first word of the verdict is compared, since it is enough to tell the two
        // languages apart.
        EXPECT_EQ(check.out.rfind(c.french ? "sain" : "sound", 0), 0u) << check.out;
        EXPECT_EQ(firstLine(english.out), "File type: directory (#255)");
        EXPECT_EQ(infoError.err,
                  c.french ? "ondrel-cli: pas d'entrée nothing\n" : "ondrel-cli: no such entry: nothing\n");
        EXPECT_EQ(catError.err, "ondrel-cli: no such entry: nothing\n");
    }
}

TEST_F(CliUsage, InfoCheckAndFindSpeakJson) {
    const CliResult info = runCli({"info", "--json", image_.path(), "docs"});
    // The status is asserted before parsing, so that a failed run reports its own error text and
    // not a JSON exception.
    ASSERT_EQ(info.status, 0) << info.err;
    const auto i = nlohmann::json::parse(info.out);
    EXPECT_EQ(i["kind"], "directory");
    EXPECT_EQ(i["path"], "docs");
    EXPECT_EQ(i["lines"][0], "File type: directory (#255)");
    EXPECT_EQ(i["medium"], "qxlwin");
    // Without a path, info describes the container itself, and kind says so.
    EXPECT_EQ(nlohmann::json::parse(runCli({"info", "--json", image_.path()}).out)["kind"], "container");

    ImageBuilder b;
    b.addFile(b.root(), "a", "alpha");
    TempImage sound(b.build());
    const CliResult check = runCli({"check", "--json", sound.path()});
    ASSERT_EQ(check.status, 0) << check.err;
    const auto c = nlohmann::json::parse(check.out);
    EXPECT_EQ(c["sound"], true);
    EXPECT_EQ(c["medium"], "qxlwin");
    EXPECT_EQ(c["errors"], 0);
    EXPECT_TRUE(c["findings"].is_array());
    // The summary is the first line of the plain report without its line feed, so the two forms
    // cannot drift apart unnoticed.
    EXPECT_EQ(c["summary"], firstLine(runCli({"check", sound.path()}).out));
    const CliResult french = runCli({"check", "--json", "--lang", "fr", sound.path()});
    // The option translates the value, while the key "summary" stays as it is in English.
    EXPECT_EQ(nlohmann::json::parse(french.out)["summary"].get<std::string>().rfind("sain", 0), 0u);

    const CliResult find = runCli({"find", "--json", image_.path(), "*_txt"});
    ASSERT_EQ(find.status, 0) << find.err;
    const auto f = nlohmann::json::parse(find.out);
    ASSERT_TRUE(f.is_array());
    std::vector<std::string> paths;
    for (const auto& e : f) paths.push_back(e["path"]);
    const CliResult plain = runCli({"find", image_.path(), "*_txt"});
    std::string joined;
    for (const auto& p : paths) joined += p + "\n";
    // Joining the paths in array order checks order as well as content against the plain output.
    EXPECT_EQ(joined, plain.out);
    // Each object as ls --json writes it.
    const auto listed = nlohmann::json::parse(runCli({"ls", "-R", "--json", image_.path()}).out);
    // Whole objects are compared, so each key and value has to agree with ls. The listing is
    // recursive because find also reports entries below the root.
    for (const auto& e : f) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), e), listed.end()) << e.dump();
    }
    // Finding nothing still gives valid JSON, an empty array with a line feed, so a program
    // reading the output needs no special case.
    EXPECT_EQ(runCli({"find", "--json", image_.path(), "nothing"}).out, "[]\n");
}

TEST_F(CliUsage, ZipWritesToStandardOutputAndQuietly) {
    const std::string archive = image_.file("a.zip");
    const CliResult file = runCli({"zip", image_.path(), "docs", archive});
    ASSERT_EQ(file.status, 0) << file.err;
    const CliResult piped = runCli({"zip", image_.path(), "docs", "-"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    const Bytes written = readFile(archive);
    // The comparison is byte for byte, so two runs over the same entries must produce identical
    // archives, whatever the moment at which they are written.
    EXPECT_EQ(piped.out, std::string(written.begin(), written.end()));
    // Standard output carries the archive here, so the summary has to go to standard error; one
    // stray line would corrupt the ZIP data.
    EXPECT_EQ(piped.err.rfind("zipped 3 files (", 0), 0u) << piped.err;
    EXPECT_NE(piped.err.find(" into standard output, 0 errors\n"), std::string::npos) << piped.err;
    const CliResult quiet = runCli({"zip", "-q", image_.path(), "docs", "-"});
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, piped.out);
    // The archive already exists from the first run, so this also shows that zip replaces it
    // without a question or a message.
    const CliResult quietFile = runCli({"zip", "--quiet", image_.path(), archive});
    EXPECT_EQ(quietFile.status, 0);
    EXPECT_EQ(quietFile.out + quietFile.err, "");
    // Progress, asked for, on standard error; the summary stays on standard output.
    const CliResult progress = runCli({"zip", "--progress", image_.path(), archive});
    // The carriage return lets each progress text overwrite the one before it on the same terminal
    // line.
    EXPECT_NE(progress.err.find("\rzipping: "), std::string::npos) << progress.err;
    EXPECT_EQ(progress.out.rfind("zipped ", 0), 0u);
}

// The help names what each placeholder takes, never CLI11's TEXT.
TEST(CliHelp, PlaceholdersNameWhatTheyTake) {
    const CliResult help = runCli({"--help-all"});
    ASSERT_EQ(help.status, 0);
    EXPECT_EQ(help.out.find("TEXT"), std::string::npos) << help.out;
    // The entries ending in a brace stop where the list of choices begins, so adding a style or a
    // language does not break this test.
    for (const char* shown :
         {"--ext EXT", "-o,--output FILE", "--style STYLE:{", "--lang LANG:{", "OUT REQUIRED", "TARGET REQUIRED"}) {
        EXPECT_NE(help.out.find(shown), std::string::npos) << shown;
    }
}

// Finding entries by name: the pattern rules, the search over a nested tree
// with its progress, stop and damaged directories, and ondrel-cli find.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "browser/error_context.h"
#include "cli/cli.h"
#include "container/find.h"
#include "container/qxl_medium.h"
#include "extraction/tree_plan.h"
#include "tests/support/cli_run.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// boot, docs/{docs_a_txt, docs_sub/{docs_sub_b_txt}, DOCS_C_TXT}, progs/{progs_x_txt}, caf<é>_txt
struct Nested {
    ImageBuilder builder;
    // Kept so that tests can find the directory entry of docs_sub in the built image and damage
    // it.
    ImageBuilder::Node sub = 0;
    Bytes image;

    // The order of the calls matters: the tests expect paths in the order in which the entries are
    // added here, with a directory's contents right after the directory.
    Nested() {
        const auto root = builder.root();
        builder.addFile(root, "boot", "10 PRINT");
        const auto docs = builder.addDir(root, "docs");
        builder.addFile(docs, "docs_a_txt", "a");
        sub = builder.addDir(docs, "docs_sub");
        builder.addFile(sub, "docs_sub_b_txt", "b");
        builder.addFile(docs, "DOCS_C_TXT", "c");
        const auto progs = builder.addDir(root, "progs");
        builder.addFile(progs, "progs_x_txt", "x");
        builder.addFile(root, "caf\x83_txt", "QL");
        image = builder.build();
    }
};

// Matches and directory errors go into one list, so a test can also check where in the walk an
// error was reported. The counts are handed out through summary when a test asks for them.
std::vector<std::string> found(const Bytes& image, const NamePattern& pattern, FindSummary* summary = nullptr) {
    QxlMedium container(std::make_unique<MemorySource>(image));
    std::vector<std::string> paths;
    FindCallbacks callbacks;
    callbacks.onMatch = [&](const TreeEntry& t) { paths.push_back(t.path); };
    callbacks.onDirectoryError = [&](const TreeEntry& d, const std::exception& e) {
        paths.push_back(d.path + ": " + e.what());
    };
    const FindSummary s = FindEntries(container, container.Root(), "", pattern, callbacks);
    if (summary) *summary = s;
    return paths;
}

}  // namespace

// A pattern has to cover the whole name, so a '*' may need to give way: for "*a*a" on "banana" the
// match works only if the last 'a' of the pattern falls on the last letter. Case is ignored unless
// the third argument says otherwise, and that holds for escaped letters too: "\x41" is 'A' and
// still matches "a".
TEST(NamePattern, WildcardsOverWholeNames) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } const cases[] = {
        {"*_txt", "README_txt", true},
        {"*_txt", "README_txt2", false},  // whole names only
        {"docs_?", "docs_a", true},
        {"docs_?", "docs_ab", false},
        {"docs_?", "docs_", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"*a*a", "banana", true},
        {"**", "", true},
        {"", "", true},
        {"", "a", false},
        {"readme_TXT", "README_txt", true},  // letters compare as QDOS compares them
        {"?", "\x83", true},                 // one QL character is one byte
        {"*Ω*", "a?b", false},               // a character the set lacks matches nothing, not any one
        // The escapes find prints, typed back: bytes, '/' and '\\'; an escaped
        // '*' or '?' is that character, not a wildcard.
        {"x\\xC5y", "x\xC5y", true},
        {"x\\xc5*", "x\xC5yz", true},
        {"d\\/ir", "d/ir", true},
        {"d/ir", "d/ir", true},
        {"a\\\\b", "a\\b", true},
        {"\\x2A", "*", true},
        {"\\x2A", "a", false},
        {"\\x3f", "a", false},
        {"\\x41", "a", true},
        {"a\\q", "a\\q", true},  // a backslash before anything else is itself
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NamePattern::Wildcard(c.pattern, Charset::Windows1252).Matches(c.name), c.matches)
            << c.pattern << " on " << c.name;
    }
    // With the third argument set, letters must agree in case, and the same spelling still
    // matches.
    EXPECT_FALSE(NamePattern::Wildcard("readme_TXT", Charset::Windows1252, true).Matches("README_txt"));
    EXPECT_TRUE(NamePattern::Wildcard("README_txt", Charset::Windows1252, true).Matches("README_txt"));
}

TEST(NamePattern, TypedAccentsStandForTheirBytesInTheCharset) {
    // é is 0x83 in the QL set and 0xE9 in Windows-1252; É (0xA3) folds to é.
    EXPECT_TRUE(NamePattern::Wildcard("café*", Charset::Ql).Matches("CAF\xA3_txt"));
    // Without folding, the typed letter is 0x83 and the name has 0xA3, so they differ.
    EXPECT_FALSE(NamePattern::Wildcard("café*", Charset::Ql, true).Matches("CAF\xA3_txt"));
    // The typed letter becomes 0xE9 under this charset, so the same pattern misses the name in QL
    // bytes and finds the one in the next check.
    EXPECT_FALSE(NamePattern::Wildcard("café*", Charset::Windows1252).Matches("caf\x83_txt"));
    EXPECT_TRUE(NamePattern::Wildcard("café*", Charset::Windows1252).Matches("caf\xE9_txt"));
}

// The text may stand anywhere in the name, and case is ignored here as well: "a*" is found in
// "xA*y". Read as a wildcard, its '*' would be no character to look for and "xaby" would contain a
// match.
TEST(NamePattern, ContainingTakesWildcardsLiterally) {
    const NamePattern star = NamePattern::Containing("a*", Charset::Windows1252);
    EXPECT_TRUE(star.Matches("xA*y"));
    EXPECT_FALSE(star.Matches("xaby"));
    // An empty text is contained in every name, so it serves as the pattern that matches
    // everything.
    EXPECT_TRUE(NamePattern::Containing("", Charset::Ql).Matches("anything"));
    EXPECT_TRUE(NamePattern::Containing("sub", Charset::Ql).Matches("docs_sub_b_txt"));
}

TEST(FindEntries, WalksTheNestedTreeInListingOrder) {
    const Nested tree;
    FindSummary summary;
    EXPECT_EQ(found(tree.image, NamePattern::Wildcard("*_txt", Charset::Windows1252), &summary),
              (std::vector<std::string>{"docs/docs_a_txt", "docs/docs_sub/docs_sub_b_txt", "docs/DOCS_C_TXT",
                                        "progs/progs_x_txt", "caf\x83_txt"}));
    // Six files and three directories. Entries are counted whether they match or not.
    EXPECT_EQ(summary.entries, 9u);
    EXPECT_EQ(summary.matches, 5u);
    // The pattern is held against the entry's own name and not its path. "docs" itself does not
    // match but is still searched, and "docs_sub" matches and is entered as well.
    EXPECT_EQ(found(tree.image, NamePattern::Wildcard("docs_*", Charset::Windows1252)),
              (std::vector<std::string>{"docs/docs_a_txt", "docs/docs_sub", "docs/docs_sub/docs_sub_b_txt",
                                        "docs/DOCS_C_TXT"}));
    EXPECT_EQ(found(tree.image, NamePattern::Containing("B", Charset::Windows1252)),
              (std::vector<std::string>{"boot", "docs/docs_sub", "docs/docs_sub/docs_sub_b_txt"}));
}

TEST(FindEntries, ProgressStopsTheSearch) {
    const Nested tree;
    QxlMedium container(std::make_unique<MemorySource>(tree.image));
    std::vector<std::string> paths;
    FindCallbacks callbacks;
    callbacks.onMatch = [&](const TreeEntry& t) { paths.push_back(t.path); };
    // False stops the search. The third entry, docs_a_txt, is still reported as a match before the
    // stop takes effect, so three paths are expected and not two.
    callbacks.progress = [](const FindProgress& p) { return p.entries < 3; };
    const FindSummary s =
        FindEntries(container, container.Root(), "", NamePattern::Containing("", Charset::Ql), callbacks);
    EXPECT_TRUE(s.cancelled);
    EXPECT_EQ(paths, (std::vector<std::string>{"boot", "docs", "docs/docs_a_txt"}));
}

TEST(FindEntries, GoesOnPastADirectoryThatCannotBeListed) {
    const Nested tree;
    // docs_sub claims 599 slots; its chain holds the first 7.
    Bytes image = tree.image;
    // The long at the start of the entry is the length. 64 * 600 bytes stand for the directory's
    // header and 599 slots, far more than its clusters hold.
    setLong(image, tree.builder.entryOffset(tree.sub), 64 * 600);
    FindSummary summary;
    // What could be read of the damaged directory is still delivered, its error follows, and the
    // search resumes with the next entry of the parent.
    EXPECT_EQ(found(image, NamePattern::Wildcard("*_txt", Charset::Windows1252), &summary),
              (std::vector<std::string>{"docs/docs_a_txt", "docs/docs_sub/docs_sub_b_txt",
                                        "docs/docs_sub: unexpected end of QLWA file", "docs/DOCS_C_TXT",
                                        "progs/progs_x_txt", "caf\x83_txt"}));
    // The list above has six lines, but the error is counted apart from the five matches.
    EXPECT_EQ(summary.errors, 1u);
    EXPECT_EQ(summary.matches, 5u);
}

// The status is 0 when something was found, 1 when nothing was, and 2 when an error occurred. An
// error outranks a match: the damaged image prints the path it found and still ends with 2.
TEST(CliFind, PrintsPathsAndTellsByItsStatus) {
    const Nested tree;
    const std::string dir = makeTempDir("find");
    const std::string image = writeFile(dir + "/tree.win", tree.image);
    Bytes damaged = tree.image;
    setLong(damaged, tree.builder.entryOffset(tree.sub), 64 * 600);
    const std::string broken = writeFile(dir + "/broken.win", damaged);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    } const cases[] = {
        {{"find", image, "*_TXT"},
         0,
         "docs/docs_a_txt\ndocs/docs_sub/docs_sub_b_txt\ndocs/DOCS_C_TXT\nprogs/progs_x_txt\ncaf\u0192_txt\n"},
        {{"find", "-s", image, "*_TXT"}, 0, "docs/DOCS_C_TXT\n"},
        {{"find", "--charset", "ql", image, "CAFÉ*"}, 0, "café_txt\n"},
        {{"find", image, "docs_sub"}, 0, "docs/docs_sub\n"},
        {{"find", image, "*.txt"}, 1, ""},
        {{"find", broken, "*_b_txt"}, 2, "docs/docs_sub/docs_sub_b_txt\n"},
        {{"find", dir + "/missing.win", "*"}, 2, ""},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args.back();
        // A search without a match stays silent on standard error, so a message there goes with
        // status 2 and no other.
        EXPECT_EQ(r.err.empty(), c.status != 2) << r.err;
    }
    std::filesystem::remove_all(dir);
}

TEST(TreePaths, NamesBelowAnEmptyNameStillFollowASlash) {
    // "" holding "child"; "d" holding "" holding "x": every path joins
    // with one '/' per level, so no child reads as an entry of the top.
    ImageBuilder b;
    // An entry may have an empty name. Its path is then "", the same as the start of the walk, so
    // a join that skips empty parts would show "child" as if it lay at the top.
    const auto unnamed = b.addDir(b.root(), "");
    b.addFile(unnamed, "child", "1");
    const auto d = b.addDir(b.root(), "d");
    b.addFile(b.addDir(d, ""), "x", "2");
    TempImage image(b.build());
    const CliResult ls = runCli({"ls", "-R", image.path()});
    EXPECT_EQ(ls.status, 0) << ls.err;
    // The first line is empty because it is the path of the unnamed directory. In "d//x" one '/'
    // ends "d" and the other ends the empty name.
    EXPECT_EQ(ls.out, "\n/child\nd\nd/\nd//x\n");

    QxlMedium c(std::make_unique<MemorySource>(b.build()));
    // The plan builds its paths by itself and must agree with the listing, entry for entry.
    const TreePlan plan = PlanTree(c, c.Root(), ExtractOptions{}, Charset::Windows1252, {});
    std::vector<std::string> qlPaths;
    for (std::size_t i = 0; i < plan.Size(); ++i) qlPaths.push_back(plan.QlPath(i));
    EXPECT_EQ(qlPaths, (std::vector<std::string>{"", "/child", "d", "d/", "d//x"}));
    // Empty parts are joined like any others, so two parts give one '/' and three give two.
    EXPECT_EQ(JoinQlPath({"", "child"}), "/child");
    EXPECT_EQ(JoinQlPath({"d", "", "x"}), "d//x");
}

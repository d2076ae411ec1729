// What the explorer says about a tree extraction, and what the engine does
// with names that exist: the summary that groups repeated errors and the
// whole report beside it, the progress counts, the replace policy, and
// ExportTree and ZipTree asking before they write over a name.
#include <gtest/gtest.h>

#include <filesystem>

#include "container/qxl_medium.h"
#include "container/source.h"
#include "extraction/export_file.h"
#include "extraction/folder_extract.h"
#include "extraction/options.h"
#include "extraction/tree_export.h"
#include "extraction/zip_export.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"

using namespace ondrel;
using namespace ondrel::test;
namespace fs = std::filesystem;

namespace {

// Each pair gives that many errors with the same message, and paths made of the message and a
// running index, such as "often0" to "often5". The summary's count is set by hand, as it is not
// derived from the list.
FolderExtractResult resultWith(std::initializer_list<std::pair<const char*, int>> messages) {
    FolderExtractResult r;
    for (const auto& [message, count] : messages) {
        for (int i = 0; i < count; ++i) r.errors.push_back({std::string(message) + std::to_string(i), message});
    }
    r.summary.errors = r.errors.size();
    return r;
}

}  // namespace

// Before the swap the errors are once0, often0 to often5, four0 to four3; afterwards four0 is
// second and often0 eighth. The group therefore stands third, where often1 is met, and shows
// often1, often2 and often3. The three left over are often4, often5 and often0.
TEST(FolderReport, RepeatedErrorsTakeOneLineAndTheWholeReportKeepsThemAll) {
    // A message met five times or more is grouped; four times, not.
    FolderExtractResult r = resultWith({{"once", 1}, {"often", 6}, {"four", 4}});
    // The order met: a group stands where its first entry did.
    std::swap(r.errors[1], r.errors[7]);  // "four0" before the first "often"
    const std::vector<std::string> lines = FolderExtractSummary(r, "/out", kEnglish);
    const std::vector<std::string> expected = {
        "Extracted 0 files (0 bytes) in 0 folders into /out, 11 errors.",
        "Errors:",
        "once0: once",
        "four0: four",
        "6 entries: often",
        "  often1",
        "  often2",
        "  often3",
        "  … and 3 more (Save report... lists them all)",
        "four1: four",
        "four2: four",
        "four3: four",
    };
    // often0 went to where four0 was, after often's three first paths.
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(SummaryGroupsErrors(r));
    const std::vector<std::string> full = FolderExtractFullReport(r, "/out", kEnglish);
    // Two heading lines come first, then one line for each error in the order of the list, so
    // full[i] belongs to errors[i - 2]: full[9] is errors[7], the moved often0.
    ASSERT_EQ(full.size(), 2 + r.errors.size());
    EXPECT_EQ(full[2], "once0: once");
    EXPECT_EQ(full[3], "four0: four");
    EXPECT_EQ(full[9], "often0: often");

    // Five errors in all, but no message five times: the limit counts per message, not over the
    // whole run. Without a group the summary and the full report must be the same lines.
    const FolderExtractResult few = resultWith({{"a", 4}, {"b", 1}});
    EXPECT_FALSE(SummaryGroupsErrors(few));
    EXPECT_EQ(FolderExtractSummary(few, "/out", kFrench), FolderExtractFullReport(few, "/out", kFrench));
    EXPECT_EQ(FolderExtractSummary(resultWith({{"x", 5}}), "/o", kFrench)[2], "5 entrées : x");
}

TEST(FolderReport, ProgressCountsFilesAndMegabytes) {
    struct Case {
        TreeExportProgress progress;
        std::uint8_t language;
        const char* text;
    };
    // A megabyte is a million bytes here: 30'000'000 gives 30.0, where units of 1024 * 1024 would
    // give 28.6. A total of 0 bytes drops the size part, the word "file" follows the total and not
    // the number done, and French uses a decimal comma.
    const Case cases[] = {
        {{12, 50, "", 1'234'567, 30'000'000}, kEnglish, "12 of 50 files, 1.2 of 30.0 MB"},
        {{12, 50, "", 1'234'567, 30'000'000}, kFrench, "12 sur 50 fichiers, 1,2 sur 30,0 Mo"},
        {{0, 1, "", 0, 0}, kEnglish, "0 of 1 file"},
        {{1, 1, "", 64, 64}, kEnglish, "1 of 1 file, 0.0 of 0.0 MB"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressCountsText(c.language, c.progress), c.text);
}

TEST(FolderReport, ReplacePolicyAsksUntilAnAnswerIsForAll) {
    // The flag makes an answer hold for all later names. The third answer differs from the second
    // on purpose: if "c" were asked about, it would come back as Replace and the test would fail.
    std::vector<ReplacePolicy::Choice> answers = {
        {ExistingAnswer::Replace, false}, {ExistingAnswer::Skip, true}, {ExistingAnswer::Replace, false}};
    std::vector<std::string> asked;
    ReplacePolicy policy([&](const std::string& path) {
        asked.push_back(path);
        return answers[asked.size() - 1];
    });
    EXPECT_EQ(policy("a"), ExistingAnswer::Replace);
    EXPECT_EQ(policy("b"), ExistingAnswer::Skip);
    EXPECT_EQ(policy("c"), ExistingAnswer::Skip);  // for all, not asked
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(policy.Cancelled());

    // A Choice left at its defaults means Cancel, so a callback that gives no decision never leads
    // to an overwrite.
    ReplacePolicy cancelling([](const std::string&) { return ReplacePolicy::Choice{}; });
    EXPECT_EQ(cancelling("a"), ExistingAnswer::Cancel);
    EXPECT_TRUE(cancelling.Cancelled());
}

// googletest builds a new fixture for each test, so every test gets its own folder, removed with
// its contents afterwards. The language is held to English for as long as the fixture lives.
class TreeRunAnswers : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(base); }
    std::string base = makeTempDir("existing");
    LanguageScope english{kEnglish};
};

TEST_F(TreeRunAnswers, TheTreeExtractionAsksOnlyForNamesThatExistAndDoesAsTold) {
    ImageBuilder b;
    for (const char* name : {"a", "b", "c", "d"}) b.addFile(b.root(), name, name);
    QxlMedium container(std::make_unique<MemorySource>(b.build()));
    ExtractOptions options;
    const std::string out = base + "/out";
    fs::create_directories(out);
    // b exists; c's Q-emuLator file exists; d is a folder of that name.
    writeFile(out + "/b", bytesOf("mine"));
    options.SetValue(kTagQEmul);
    // The plan is made with the same options as the run, so it gives the very name the extraction
    // will write for "c", the third file, without the test spelling it out.
    const ExportPlan c = PlanExport(options, out + "/c", b.entry(3));
    writeFile(c.qemulName, bytesOf("mine"));
    fs::create_directory(out + "/d");

    std::vector<std::string> asked;
    // One answer for each name expected to clash, in the order of the entries. "a" is free and
    // must not use one up; a question too many would index past the end.
    std::vector<ExistingAnswer> answers = {ExistingAnswer::Skip, ExistingAnswer::Replace, ExistingAnswer::Cancel};
    TreeExportCallbacks callbacks;
    callbacks.onExisting = [&](const std::string& path) {
        asked.push_back(path);
        return answers[asked.size() - 1];
    };
    const TreeExportSummary s = ExportTree(container, container.Root(), options, out, callbacks);
    // The question about "c" names the path of the entry, even though the clash was set up on
    // qemulName.
    EXPECT_EQ(asked, (std::vector<std::string>{out + "/b", out + "/c", out + "/d"}));
    EXPECT_EQ(readFile(out + "/b"), bytesOf("mine"));  // skipped
    EXPECT_EQ(readFile(out + "/a"), bytesOf("a"));
    EXPECT_NE(readFile(c.qemulName), bytesOf("mine"));  // replaced
    // "a" and the replaced "c" count as files, "b" as skipped. "d" is in neither count, because
    // the run ended at its question.
    EXPECT_EQ(s.files, 2u);
    EXPECT_EQ(s.skipped, 1u);
    EXPECT_TRUE(s.cancelled);  // at d, which stays a folder
    EXPECT_TRUE(fs::is_directory(out + "/d"));

    // Without a policy nothing is asked, as for ondrel-cli extract -R.
    const TreeExportSummary again = ExportTree(container, container.Root(), options, base + "/fresh");
    EXPECT_EQ(again.files, 4u);
}

TEST_F(TreeRunAnswers, AnArchiveThatExistsIsAskedAboutBeforeAnythingIsRead) {
    ImageBuilder b;
    b.addFile(b.root(), "a", "a");
    QxlMedium container(std::make_unique<MemorySource>(b.build()));
    const std::string out = base + "/a.zip";
    writeFile(out, bytesOf("old"));
    // Replace comes last because it destroys the old archive, which the Skip and Cancel rounds
    // have to find and leave unchanged.
    for (const ExistingAnswer answer : {ExistingAnswer::Skip, ExistingAnswer::Cancel, ExistingAnswer::Replace}) {
        int asked = 0;
        TreeExportCallbacks callbacks;
        callbacks.onExisting = [&](const std::string& path) {
            EXPECT_EQ(path, out);
            ++asked;
            return answer;
        };
        const TreeExportSummary s = ZipTree(container, container.Root(), out, {}, callbacks);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(s.files, answer == ExistingAnswer::Replace ? 1u : 0u);
        // Skipping counts the archive as one skipped item, not the entries that would have gone
        // into it.
        EXPECT_EQ(s.skipped, answer == ExistingAnswer::Skip ? 1u : 0u);
        EXPECT_EQ(s.cancelled, answer == ExistingAnswer::Cancel);
        EXPECT_EQ(readFile(out) == bytesOf("old"), answer != ExistingAnswer::Replace);
    }
}

TEST_F(TreeRunAnswers, AZipRunStopsWithinAFileAndLeavesNoArchive) {
    // Three pieces of kStreamChunk: asked before each.
    ImageBuilder b;
    FileSpec big;
    big.name = "big";
    big.data = patternData(3 * kStreamChunk);
    b.addFile(b.root(), big);
    b.addFile(b.root(), "after", "x");
    QxlMedium container(std::make_unique<MemorySource>(b.build()));
    const std::string out = base + "/stopped.zip";
    int asked = 0;
    int told = 0;
    TreeExportCallbacks callbacks;
    // The first question lets a piece through and the second stops the run, so it ends with one of
    // three pieces done and "after" never reached.
    callbacks.keepGoing = [&] { return ++asked < 2; };
    // The comma operator counts the call and still returns true, so a stop can only come from
    // keepGoing.
    callbacks.progress = [&](const TreeExportProgress&) { return ++told, true; };
    const TreeExportSummary s = ZipTree(container, container.Root(), out, {}, callbacks);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(told, 0);  // stopped inside the first file
    EXPECT_TRUE(s.cancelled);
    // A partial archive must not stay behind, as it could be taken for a complete one.
    EXPECT_FALSE(fs::exists(out));
}

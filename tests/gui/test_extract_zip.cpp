// Extract to ZIP... in the explorer: the archive ondrel-cli zip writes, for
// a container, a directory and a file, under the progress box that stops it.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>

#include "tests/gui/explorer_fixture.h"
#include "tests/support/cli_run.h"
#include "tests/support/demo_image.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

namespace fs = std::filesystem;

// The archive each test expects comes from one image, written and opened anew in SetUp. A test
// picks a node, calls zip to answer the save dialog and run the action, then reads what the fake
// prompts recorded.
class ExtractZip : public ExplorerTest {
protected:
    void SetUp() override {
        ExplorerTest::SetUp();
        imagePath = writeFile(dir + "/demo.win", demoImage());
        root = openPath(QString::fromStdString(imagePath));
        tree()->expandItem(root);
    }
    // Looks at direct children only and returns null when no caption matches, so the item must
    // have been expanded first, as SetUp does for root.
    QTreeWidgetItem* child(QTreeWidgetItem* item, const char* caption) {
        for (int i = 0; i < item->childCount(); ++i) {
            if (item->child(i)->text(0) == caption) return item->child(i);
        }
        return nullptr;
    }
    // The answer is queued before the trigger because the action asks for its file name while it
    // runs. The action works on the current item, hence setCurrentItem first.
    void zip(QTreeWidgetItem* item, const std::string& archive, const char* actionName = "mnuTvExtractZip") {
        tree()->setCurrentItem(item);
        fake.saveAnswers.push_back(QString::fromStdString(archive));
        action(actionName)->trigger();
    }

    std::string imagePath;
    QTreeWidgetItem* root = nullptr;
};

}  // namespace

TEST_F(ExtractZip, WritesTheArchiveOndrelCliZipWrites) {
    struct Case {
        QTreeWidgetItem* node;
        std::vector<std::string> path;  // for ondrel-cli zip
        std::string box;
        QString proposal;  // a container's by its file name, so the dialog starts in the last folder
    };
    QTreeWidgetItem* progs = child(root, "progs");
    tree()->expandItem(progs);
    const std::string gui = dir + "/gui.zip", cli = dir + "/cli.zip";
    const Case cases[] = {
        {root, {}, "Zipped 9 files (1383 bytes) from 3 folders into " + gui + ", 0 errors.", "demo.win.zip"},
        {progs, {"progs"}, "Zipped 4 files (664 bytes) from 0 folders into " + gui + ", 0 errors.", "progs.zip"},
        {child(progs, "progs_hello_exe"),
         {"progs/progs_hello_exe"},
         "Zipped 1 file (20 bytes) from 0 folders into " + gui + ", 0 errors.",
         "progs_hello_exe.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        // Boxes and proposals pile up across runs; without clearing them the exact comparisons
        // below would also see those of the previous case.
        fake.boxes.clear();
        fake.saveProposals.clear();
        // The archive of the case before is there: it is replaced.
        if (fs::exists(gui)) fake.replaceAnswers.push_back({ReplaceButton::Replace, false});
        // The root goes through one action and the other nodes through the second, so both entry
        // points are held to the same bytes.
        zip(c.node, gui, c.node == root ? "mnuExtractZip" : "mnuTvExtractZip");
        // An answer left in the queue would mean the archive was overwritten without asking.
        EXPECT_TRUE(fake.replaceAnswers.empty());
        EXPECT_EQ(fake.saveProposals, std::vector<QString>{c.proposal});
        std::vector<std::string> args{"zip", imagePath};
        args.insert(args.end(), c.path.begin(), c.path.end());
        args.push_back(cli);
        ASSERT_EQ(runCli(args).status, 0);
        EXPECT_EQ(readFile(gui), readFile(cli));
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text.toStdString(), c.box);
    }
    // The last case zips a single file, so its final update counts 1 of 1.
    EXPECT_EQ(fake.progressUpdates.back(), "1/1 progs_hello_exe");

    // Cancelling the save dialog writes nothing.
    fs::remove(gui);
    tree()->setCurrentItem(root);
    // No save answer is queued this time, which stands for a cancelled dialog. The archive was
    // removed just before, so finding one would prove a write.
    action("mnuTvExtractZip")->trigger();
    EXPECT_FALSE(fs::exists(gui));
}

TEST_F(ExtractZip, AStoppedRunLeavesNoArchive) {
    // The stop falls after 2 of the 9 files, when part of the work is already done.
    fake.stopAt = 2;
    const std::string archive = dir + "/stopped.zip";
    zip(root, archive);
    EXPECT_FALSE(fs::exists(archive));
    // The first update names the archive itself, with 0/0 because no file has been counted yet.
    EXPECT_EQ(fake.progressUpdates.front(), QString::fromStdString("0/0 " + archive));
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "Stopped after 2 files of 9; no archive was written.");

    // A limit no file count reaches lets the second run finish.
    fake.stopAt = SIZE_MAX;
    fake.boxes.clear();
    action("mnuLangFrancais")->trigger();
    zip(root, archive);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text.toStdString(),
              "9 fichiers archivés (1383 octets) de 3 dossiers dans " + archive + ", 0 erreur.");
}

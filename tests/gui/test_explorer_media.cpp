// The explorer on a floppy, a microdrive cartridge and a ZIP archive built in
// code: each is dropped on the window and opens; its tree, Information, the
// viewer, Extract, Extract folder... and Extract to ZIP... work on it and
// write what ondrel-cli writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTextEdit>
#include <QUrl>

#include "extraction/extract.h"
#include "tests/gui/explorer_fixture.h"
#include "tests/support/cli_run.h"
#include "tests/support/matrix_media.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

namespace fs = std::filesystem;

// Drives the explorer with synthetic drop events and menu actions, then compares what reaches the
// disk with the same operation done by runCli or with the bytes the medium was built from. The
// fixture delivers the drop and finds nodes by caption, while the fake prompts hand queued answers
// to the dialogs, so an answer has to be queued before its action is triggered. An exported folder
// becomes a map from relative path to contents, which lets two exports be compared in one step.
// The last test damages a floppy's map and reads the error box that extraction then brings up.
std::map<std::string, Bytes> treeOf(const std::string& root) {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        // A directory is entered with "/" as its contents, so an empty directory that only one of
        // two exports created still makes the maps differ.
        out[rel] = e.is_directory() ? bytesOf("/") : readFile(e.path().string());
    }
    return out;
}

class ExplorerMedia : public ExplorerTest {
protected:
    // Drops the file on the window; returns the node it opened as.
    QTreeWidgetItem* drop(const std::string& path) {
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        // Both events only point at the mime data, so files has to outlive them. They are sent
        // directly to the window, which is why acceptance of the enter event is checked here by
        // hand.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(&form(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(&form(), &dropped);
        // A new medium is expected as the last top-level node. If nothing opened, this is the node
        // of an earlier drop, or null in an empty tree, so the caller also compares the caption
        // with the path.
        return tree()->topLevelItem(tree()->topLevelItemCount() - 1);
    }
    static QTreeWidgetItem* child(QTreeWidgetItem* item, const char* caption) {
        for (int i = 0; i < item->childCount(); ++i) {
            if (item->child(i)->text(0) == caption) return item->child(i);
        }
        return nullptr;
    }
    static std::vector<QString> captions(QTreeWidgetItem* item) {
        std::vector<QString> out;
        for (int i = 0; i < item->childCount(); ++i) out.push_back(item->child(i)->text(0));
        return out;
    }
};

}  // namespace

TEST_F(ExplorerMedia, EveryMediumOpensAndReadsAsAContainerDoes) {
    const std::string qxl = writeFile(dir + "/tree.win", qxlImage());
    // The archive is made from a container image by the command line and has to exist before the
    // cases are dropped, hence the ASSERT.
    ASSERT_EQ(runCli({"zip", qxl, dir + "/tree.zip"}).status, 0);
    struct Case {
        std::string path;
        // Whether the root also lists docs; the cartridge is expected to show the four files
        // alone.
        bool folders;
    };
    const Case cases[] = {
        {writeFile(dir + "/tree.img", floppyImage()), true},
        {writeFile(dir + "/tree.mdv", mdvImage()), false},
        {dir + "/tree.zip", true},
    };
    // Set once for the three media. It has to match the --style qlay+qemul given to the command
    // line below, or the two exported trees would differ.
    windows.formExtract->Options().SetValue(kTagQLayAndQEmul);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each medium gets its own folder (out0, out1, out2), so no export finds files left by the
        // one before.
        const std::string out = dir + "/out" + std::to_string(n++);
        fs::create_directories(out);
        fake.boxes.clear();
        QTreeWidgetItem* root = drop(c.path);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->text(0).toStdString(), c.path);
        tree()->expandItem(root);
        std::vector<QString> names{"boot", "prog_exe", "big_dat", "empty"};
        if (c.folders) names.push_back("docs");
        // The vectors compare in order: docs, where present, has to come last.
        EXPECT_EQ(captions(root), names);

        // Information on the medium and on a file.
        for (QTreeWidgetItem* node : {root, child(root, "prog_exe")}) {
            tree()->setCurrentItem(node);
            action("mnuTvInfo")->trigger();
            EXPECT_GT(memoLines().size(), 2) << memoLines().join('\n').toStdString();
        }
        // The loop ended on prog_exe, so the memo now holds that file's report and not the
        // medium's.
        EXPECT_TRUE(memoLines().join('\n').contains("4096")) << memoLines().join('\n').toStdString();

        // The viewer shows the text.
        QString shown;
        fake.onModal = [&](QWidget& viewer) { shown = viewer.findChild<QTextEdit*>("RichEdit1")->toPlainText(); };
        tree()->setCurrentItem(child(root, "boot"));
        action("mnuTvView")->trigger();
        // The hook refers to shown, which ends with this pass of the loop; left in place, it would
        // write to a dead variable at the next modal window.
        fake.onModal = nullptr;
        EXPECT_TRUE(shown.contains("10 PRINT \"HELLO\"")) << shown.toStdString();

        // Extract of one file, of the tree and into a ZIP: what the command line writes.
        tree()->setCurrentItem(child(root, "big_dat"));
        fake.saveAnswers.push_back(QString::fromStdString(out + "/big_dat"));
        action("mnuTvExtract")->trigger();
        // The single file is held against the bytes it was built from, without going through the
        // command line.
        EXPECT_EQ(readFile(out + "/big_dat"), patternData(5000, 2));

        tree()->setCurrentItem(root);
        fake.folderAnswers.push_back(QString::fromStdString(out + "/gui"));
        action("mnuExtractFolder")->trigger();
        ASSERT_EQ(runCli({"extract", "-R", "-q", "--style", "qlay+qemul", c.path, "/", out + "/cli"}).status, 0);
        EXPECT_EQ(treeOf(out + "/gui"), treeOf(out + "/cli"));

        tree()->setCurrentItem(root);
        fake.saveAnswers.push_back(QString::fromStdString(out + "/gui.zip"));
        action("mnuExtractZip")->trigger();
        ASSERT_EQ(runCli({"zip", c.path, out + "/cli.zip"}).status, 0);
        // Equality of the whole archives also covers what treeOf cannot see, such as the order of
        // the entries and the dates stored with them.
        EXPECT_EQ(readFile(out + "/gui.zip"), readFile(out + "/cli.zip"));

        // Other boxes may appear during the pass; only one with the Stop icon counts as a failure.
        for (const auto& box : fake.boxes) {
            EXPECT_NE(box.icon, MessageIcon::Stop) << box.text.toStdString();
        }
    }
}

// A medium that cannot be read says so in the language the explorer speaks.
TEST_F(ExplorerMedia, AMediumErrorBoxSpeaksFrench) {
    FloppyBuilder b;
    const auto multi = b.addFile(b.root(), FileSpec{.name = "multi", .data = patternData(4000)});
    Bytes image = b.build();
    // Index 1 is the file's second block. Its map entry no longer names the file, so the file
    // breaks off at block 1, the number the message below gives.
    b.setMapEntry(image, b.blocks(multi)[1], 0xFD1, 1);
    const LanguageScope french(kFrench);
    QTreeWidgetItem* root = drop(writeFile(dir + "/broken.img", image));
    tree()->expandItem(root);
    tree()->setCurrentItem(child(root, "multi"));
    fake.saveAnswers.push_back(QString::fromStdString(dir + "/multi"));
    action("mnuTvExtract")->trigger();
    // The last box is read next, and back() on an empty list is undefined, so the test has to stop
    // here if no box came up.
    ASSERT_FALSE(fake.boxes.empty());
    EXPECT_TRUE(
        fake.boxes.back().text.contains("image de disquette QL : le bloc 1 du fichier 001 n'est pas dans la carte"))
        << fake.boxes.back().text.toStdString();
}

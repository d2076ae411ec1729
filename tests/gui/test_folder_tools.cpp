// Whole trees out of the explorer: Extract folder... against ondrel-cli
// extract -R, a stopped extraction, the files of a drag, and the filter box
// over a nested tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "browser/application.h"
#include "browser/filterbar.h"
#include "browser/infoform.h"
#include "browser/mainform.h"
#include "extraction/extract.h"
#include "tests/gui/explorer_fixture.h"
#include "tests/gui/fake_prompts.h"
#include "tests/support/cli_run.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

namespace fs = std::filesystem;

using Names = std::vector<QString>;

// readme_txt, docs (letter_txt, and old holding letter2_txt and memo), an
// executable prog and games (chess), named as QDOS names them.
struct Nested {
    ImageBuilder b;
    ImageBuilder::Node docs = 0, old = 0, many = 0;
    Bytes image;

    explicit Nested(bool damagedDirectory = false) {
        b.addFile(b.root(), "readme_txt", "read me");
        docs = b.addDir(b.root(), "docs");
        b.addFile(docs, "docs_letter_txt", "Dear QL,");
        old = b.addDir(docs, "docs_old");
        b.addFile(old, "docs_old_LETTER2_txt", "Dear Sinclair,");
        b.addFile(old, "docs_old_memo", "");
        const FileSpec prog = executable("prog", Bytes(700, 0x4E), 1024);
        b.addFile(b.root(), prog);
        const auto games = b.addDir(b.root(), "games");
        b.addFile(games, "games_chess", "e2e4");
        if (damagedDirectory) {
            // Nine entries: the eighth and ninth lie in a second cluster that
            // the damaged map puts out of range.
            many = b.addDir(b.root(), "many");
            for (int i = 0; i < 9; ++i) b.addFile(many, "many_letter" + std::to_string(i), "x");
        }
        image = b.build();
        if (damagedDirectory) setMapEntry(image, b.chain(many)[0], 60000);
    }
};

// Every file and folder below root, by relative path; folders map to "/".
std::map<std::string, Bytes> treeOf(const std::string& root) {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        out[rel] = e.is_directory() ? bytesOf("/") : readFile(e.path().string());
    }
    return out;
}

class FolderTools : public ExplorerTest {
protected:
    TFilterBar* bar() { return form().findChild<TFilterBar*>("FilterBar"); }
    QLineEdit* box() { return form().findChild<QLineEdit*>("FilterBox"); }
    QString status() { return form().findChild<QLabel*>("FilterStatus")->text(); }
    QToolButton* errorsButton() { return form().findChild<QToolButton*>("FilterErrors"); }

    QTreeWidgetItem* open(const Bytes& image) {
        imagePath = writeFile(dir + "/c" + std::to_string(tree()->topLevelItemCount()) + ".win", image);
        return openPath(QString::fromStdString(imagePath));
    }
    // The node at a path of captions below item.
    static QTreeWidgetItem* node(QTreeWidgetItem* item, std::initializer_list<const char*> path) {
        for (const char* name : path) {
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < item->childCount() && next == nullptr; ++i) {
                if (item->child(i)->text(0) == name) next = item->child(i);
            }
            if (next == nullptr) return nullptr;
            item = next;
        }
        return item;
    }
    // The captions of the items that show (not hidden), depth first.
    static Names shown(QTreeWidgetItem* item) {
        Names out;
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* c = item->child(i);
            if (c->isHidden()) continue;
            out.push_back(c->text(0));
            for (const QString& below : shown(c)) out.push_back(below);
        }
        return out;
    }
    void filter(const QString& text) {
        box()->clear();
        QTest::keyClicks(box(), text);
        bar()->finish();
    }
    void extractFolder(QTreeWidgetItem* item, const std::string& folder) {
        tree()->setCurrentItem(item);
        fake.folderAnswers.push_back(QString::fromStdString(folder));
        action("mnuTvExtractFolder")->trigger();
    }

    std::string imagePath;
};

}  // namespace

TEST_F(FolderTools, ExtractFolderWritesWhatExtractRWrites) {
    const Nested nested;
    QTreeWidgetItem* root = open(nested.image);
    windows.formExtract->Options().SetValue(kTagQLayAndQEmul);

    // Cancelling the folder dialog writes nothing.
    tree()->setCurrentItem(root);
    action("mnuExtractFolder")->trigger();
    EXPECT_EQ(fake.folderCaptions, (Names{"Extract into folder"}));
    EXPECT_TRUE(fake.progressUpdates.empty());

    struct Case {
        QTreeWidgetItem* node;
        const char* qlPath;   // empty for the root
        std::size_t written;  // files and folders
        std::string box;
    };
    tree()->expandItem(root);
    const Case cases[] = {
        {root, "", 14, "Extracted 6 files (733 bytes) in 3 folders into " + dir + "/gui0, 0 errors."},
        {node(root, {"docs"}), "docs", 6, "Extracted 3 files (22 bytes) in 1 folder into " + dir + "/gui1, 0 errors."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qlPath);
        const std::string gui = dir + "/gui" + std::to_string(n);
        const std::string cli = dir + "/cli" + std::to_string(n++);
        fake.boxes.clear();
        extractFolder(c.node, gui);
        std::vector<std::string> args{"extract", "-R", "--style", "qlay+qemul", imagePath};
        if (*c.qlPath != '\0') args.push_back(c.qlPath);
        args.push_back(cli);
        ASSERT_EQ(runCli(args).status, 0);

        EXPECT_EQ(treeOf(gui), treeOf(cli));
        EXPECT_EQ(treeOf(gui).size(), c.written);
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text.toStdString(), c.box);
        EXPECT_EQ(fake.boxes[0].icon, MessageIcon::Information);
    }
    EXPECT_EQ(fake.progressUpdates.back(), "3/3 docs_old/docs_old_memo");
}

TEST_F(FolderTools, AStoppedExtractionLeavesWholeFilesAndSaysSo) {
    const Nested nested;
    QTreeWidgetItem* root = open(nested.image);
    fake.stopAt = 1;
    extractFolder(root, dir + "/out");

    // The first file in walk order is written whole; nothing after it.
    EXPECT_EQ(treeOf(dir + "/out"), (std::map<std::string, Bytes>{{"readme_txt", bytesOf("read me")}}));
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text.toStdString(),
              "Stopped after 1 file of 6; the files written stay.\n"
              "Extracted 1 file (7 bytes) in 0 folders into " +
                  dir + "/out, 0 errors.");

    // In French, with an entry that cannot be read: the summary and the
    // errors go to the information window.
    fake.stopAt = SIZE_MAX;
    fake.boxes.clear();
    action("mnuLangFrancais")->trigger();
    const Nested damaged(true);
    QTreeWidgetItem* other = open(damaged.image);
    QString infoTitle;
    fake.onModal = [&](QWidget& window) { infoTitle = window.windowTitle(); };
    extractFolder(other, dir + "/fr");
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_EQ(fake.modalRuns.back(), windows.FormInfo->objectName());
    EXPECT_EQ(infoTitle, "Extraction du dossier");
    EXPECT_EQ(windows.FormInfo->windowTitle(), "File/directory information");
    const QStringList lines = memoLines();
    EXPECT_EQ(lines, (QStringList{QString::fromStdString("13 fichiers extraits (740 octets) dans 4 dossiers vers " +
                                                         dir + "/fr, 1 erreur."),
                                  "Erreurs :", "many: cluster index too big"}));
    EXPECT_TRUE(fs::exists(dir + "/fr/many/many_letter6"));
    action("mnuLangEnglish")->trigger();
}

TEST_F(FolderTools, DraggedFileNodesAreFilesWrittenWithTheOptions) {
    const Nested nested;
    QTreeWidgetItem* root = open(nested.image);
    tree()->expandItem(root);
    auto* view = qobject_cast<TQlwaTreeView*>(tree());
    ASSERT_NE(view, nullptr);
    windows.formExtract->Options().SetValue(kTagSimple | kTagQEmul);

    const std::unique_ptr<QMimeData> mime = view->dragMimeData({node(root, {"prog"}), node(root, {"readme_txt"})});
    ASSERT_NE(mime, nullptr);
    ASSERT_TRUE(mime->hasFormat("text/uri-list"));
    std::vector<std::string> names;
    std::vector<Bytes> contents;
    for (const QUrl& url : mime->urls()) {
        ASSERT_TRUE(url.isLocalFile());
        names.push_back(fs::path(url.toLocalFile().toStdString()).filename().string());
        contents.push_back(readFile(url.toLocalFile().toStdString()));
    }
    // The executable gets its Q-emuLator file with the 30-byte header; the
    // plain file needs none and gets only its data.
    EXPECT_EQ(names, (std::vector<std::string>{"prog", "prog.QEM", "readme_txt"}));
    EXPECT_EQ(contents[0], Bytes(700, 0x4E));
    ASSERT_EQ(contents[1].size(), 730u);
    EXPECT_EQ(Bytes(contents[1].begin() + 30, contents[1].end()), Bytes(700, 0x4E));
    EXPECT_EQ(contents[2], bytesOf("read me"));

    // A directory gives no drag; the next drag's files replace the last ones.
    const std::string first = mime->urls()[0].toLocalFile().toStdString();
    EXPECT_EQ(view->dragMimeData({node(root, {"docs"})}), nullptr);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_NE(view->dragMimeData({node(root, {"readme_txt"})}), nullptr);
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(FolderTools, ADraggedFileNamedQlayDirKeepsItsDataBesideTheRecordFile) {
    ImageBuilder b;
    b.addFile(b.root(), "qlay.dir", "data");
    QTreeWidgetItem* root = open(b.build());
    tree()->expandItem(root);
    auto* view = qobject_cast<TQlwaTreeView*>(tree());
    ASSERT_NE(view, nullptr);
    windows.formExtract->Options().SetValue(kTagQLay);

    // Named as extract -R names it, so the folder's qlay.dir is the record.
    const std::unique_ptr<QMimeData> mime = view->dragMimeData({node(root, {"qlay.dir"})});
    ASSERT_NE(mime, nullptr);
    ASSERT_EQ(mime->urls().size(), 1);
    const fs::path file = mime->urls()[0].toLocalFile().toStdString();
    EXPECT_EQ(file.filename().string(), "qlay.dir~2");
    EXPECT_EQ(readFile(file.string()), bytesOf("data"));
    EXPECT_NE(readFile((file.parent_path() / "qlay.dir").string()), bytesOf("data"));
}

TEST_F(FolderTools, FilterShowsMatchesWithTheirDirectoriesAndClearingShowsAll) {
    const Nested nested;
    QTreeWidgetItem* root = open(nested.image);
    EXPECT_FALSE(bar()->isVisible());
    QApplication::setActiveWindow(&form());
    QTest::keyClick(tree(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar()->isVisible());
    EXPECT_TRUE(box()->hasFocus());

    // Nothing was listed: the filter lists what it needs, once.
    filter("LeTTer");
    EXPECT_EQ(shown(root), (Names{"docs", "docs_letter_txt", "docs_old", "docs_old_LETTER2_txt"}));
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(node(root, {"docs", "docs_old"})->isExpanded());
    EXPECT_FALSE(node(root, {"games"})->isExpanded());
    EXPECT_EQ(status(), "2 found in 9 entries");
    // Down goes into the results, on the first match.
    QTest::keyClick(box(), Qt::Key_Down);
    EXPECT_EQ(tree()->currentItem(), node(root, {"docs", "docs_letter_txt"}));
    EXPECT_TRUE(tree()->hasFocus());

    const std::uint64_t listed = reads(root);
    filter("chess");
    EXPECT_EQ(shown(root), (Names{"games", "games_chess"}));
    tree()->collapseItem(node(root, {"games"}));
    tree()->expandItem(node(root, {"games"}));
    filter("nothing like it");
    EXPECT_EQ(shown(root), Names{});
    EXPECT_FALSE(root->isHidden());
    EXPECT_EQ(reads(root), listed);

    // The typed text stands for its bytes in the character set in force,
    // and switching the set filters again.
    ImageBuilder accented;
    accented.addFile(accented.root(), "caf\x83_txt", "x");
    QTreeWidgetItem* ql = open(accented.build());
    box()->setText(QString::fromUtf8("É"));
    bar()->finish();
    EXPECT_EQ(shown(ql).size(), 0u);
    action("mnuLangQlCharset")->trigger();
    bar()->finish();
    EXPECT_EQ(shown(ql).size(), 1u);
    action("mnuLangQlCharset")->trigger();

    // Clearing the box shows every node again; Escape closes it.
    box()->clear();
    EXPECT_EQ(shown(root).size(), 9u);
    filter("memo");
    QTest::keyClick(box(), Qt::Key_Escape);
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_TRUE(box()->text().isEmpty());
    EXPECT_EQ(shown(root).size(), 9u);
    EXPECT_TRUE(fake.boxes.empty());
}

// The node the user went to among the results stays in view when the box
// closes (the commands act on it); the other nodes the filter expanded
// collapse again.
TEST_F(FolderTools, ClosingTheFilterKeepsTheChosenNodeInView) {
    const Nested nested;
    QTreeWidgetItem* root = open(nested.image);
    tree()->collapseItem(root);
    bar()->open();
    filter("e");
    QTreeWidgetItem* chosen = node(root, {"docs", "docs_letter_txt"});
    ASSERT_TRUE(node(root, {"games"})->isExpanded());
    tree()->setCurrentItem(chosen);

    bar()->open();
    QTest::keyClick(box(), Qt::Key_Escape);
    ASSERT_FALSE(bar()->isVisible());
    EXPECT_EQ(tree()->currentItem(), chosen);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(node(root, {"docs"})->isExpanded());
    EXPECT_FALSE(node(root, {"docs", "docs_old"})->isExpanded());
    EXPECT_FALSE(node(root, {"games"})->isExpanded());
    EXPECT_TRUE(tree()->viewport()->rect().contains(tree()->visualItemRect(chosen)));
}

TEST_F(FolderTools, FilterEndsOnDamagedTreesAndStopsOnEscape) {
    // A directory whose chain is the root's own holds itself; another
    // cannot be listed to its end.
    const Bytes image = rootLoopImage();
    QTreeWidgetItem* looping = open(image);
    QTreeWidgetItem* damaged = open(Nested(true).image);
    bar()->open();

    filter("file");
    EXPECT_EQ(shown(looping), (Names{"file"}));
    EXPECT_EQ(status(), "1 found in 19 entries, 1 unreadable directory");
    filter("letter");
    EXPECT_EQ(shown(damaged),
              (Names{"docs", "docs_letter_txt", "docs_old", "docs_old_LETTER2_txt", "many", "many_letter0",
                     "many_letter1", "many_letter2", "many_letter3", "many_letter4", "many_letter5", "many_letter6"}));
    EXPECT_TRUE(fake.boxes.empty());  // many is named in the bar
    EXPECT_TRUE(errorsButton()->isVisible());

    // Escape while a run goes on stops it where it stands; a second one
    // closes the box.
    QTest::keyClicks(box(), "x");
    ASSERT_TRUE(bar()->running());
    QTest::keyClick(box(), Qt::Key_Escape);
    EXPECT_FALSE(bar()->running());
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_EQ(status(), "Stopped: 0 found in 0 entries");
    QTest::keyClick(box(), Qt::Key_Escape);
    EXPECT_FALSE(bar()->isVisible());
}

TEST_F(FolderTools, FilterNamesUnreadableDirectoriesInTheBarAndGivesBackTheExpansion) {
    // A container cut short before its root directory, and one whose many
    // cannot be listed to its end.
    ImageBuilder cut;
    cut.addFile(cut.root(), "letter", "x");
    Bytes truncated = cut.build();
    truncated.resize(std::size_t{cut.chain(cut.root())[0]} * cut.clusterSize());
    QTreeWidgetItem* first = open(truncated);
    const QString firstPath = QString::fromStdString(imagePath);
    QTreeWidgetItem* second = open(Nested(true).image);
    const QString secondPath = QString::fromStdString(imagePath);
    tree()->expandItem(second);  // the user's own expansion
    bar()->open();

    filter("letter");
    // No box while typing: the bar names them, and its button shows them in one box.
    EXPECT_TRUE(fake.boxes.empty());
    const QString named = firstPath + ": unexpected end of QLWA file\n" + secondPath +
                          QString::fromUtf8(" — many: cluster index too big");
    EXPECT_EQ(errorsButton()->toolTip(), named);
    errorsButton()->click();
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "unexpected end of QLWA file.");
    EXPECT_EQ(fake.boxes[0].icon, MessageIcon::Stop);
    EXPECT_EQ(fake.boxes[0].informative, named);
    EXPECT_TRUE(node(second, {"many"})->isExpanded());
    filter("letter2");
    EXPECT_EQ(fake.boxes.size(), 1u);

    // Closing the box gives back the user's expansion.
    QTest::keyClick(box(), Qt::Key_Escape);
    ASSERT_FALSE(bar()->isVisible());
    EXPECT_TRUE(second->isExpanded());
    EXPECT_FALSE(node(second, {"docs"})->isExpanded());
    EXPECT_FALSE(node(second, {"many"})->isExpanded());
    EXPECT_FALSE(first->isExpanded());

    // The unreadable nodes stay expandable; expanding them shows their errors.
    ASSERT_EQ(first->childCount(), 1);
    tree()->setCurrentItem(first);
    action("mnuTvInfo")->trigger();
    EXPECT_EQ(memoLines()[2], "Number of files & subdirectories: at most 1");
    tree()->expandItem(first);
    ASSERT_EQ(fake.boxes.size(), 2u);
    EXPECT_EQ(fake.boxes[1].text, "unexpected end of QLWA file.");
    EXPECT_EQ(fake.boxes[1].informative, firstPath);
    QTreeWidgetItem* many = node(second, {"many"});
    tree()->expandItem(many);
    ASSERT_EQ(fake.boxes.size(), 3u);
    EXPECT_EQ(fake.boxes[2].informative, secondPath + "\nmany");
    EXPECT_EQ(many->childCount(), 7);
}

TEST_F(FolderTools, TheReportNamesEachFailedDirectoryOnceAndLeavesNoEmptyFolder) {
    // lost starts beyond the container; hugedir claims more bytes than the
    // container holds; many cannot be listed past its first cluster.
    ImageBuilder b;
    b.addFile(b.root(), "readme", "x");
    const auto lost = b.addDir(b.root(), "lost");
    b.addFile(lost, "lost_a", "a");
    const auto huge = b.addDir(b.root(), "hugedir");
    b.addFile(huge, "hugedir_a", "a");
    const auto many = b.addDir(b.root(), "many");
    for (int i = 0; i < 9; ++i) b.addFile(many, "many_" + std::to_string(i), "x");
    Bytes image = b.build();
    setWord(image, b.entryOffset(lost) + 58, 60000);
    setLong(image, b.entryOffset(huge), 0x80000000u);
    setMapEntry(image, b.chain(many)[0], 60000);
    QTreeWidgetItem* root = open(image);
    extractFolder(root, dir + "/out");

    EXPECT_EQ(memoLines(),
              (QStringList{
                  QString::fromStdString("Extracted 9 files (9 bytes) in 2 folders into " + dir + "/out, 3 errors."),
                  "Errors:",
                  "lost: cluster index too big",
                  "hugedir: unexpected end of QLWA file",
                  "many: cluster index too big",
              }));
    std::vector<std::string> written;
    for (const auto& [path, bytes] : treeOf(dir + "/out")) written.push_back(path);
    EXPECT_EQ(written, (std::vector<std::string>{"hugedir", "hugedir/hugedir_a", "many", "many/many_0", "many/many_1",
                                                 "many/many_2", "many/many_3", "many/many_4", "many/many_5",
                                                 "many/many_6", "readme"}));
}

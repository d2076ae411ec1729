// The main window driven as a user drives it: menus opened and their items
// triggered, keys and mouse clicks on the tree, dialogs answered by fakes.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include "browser/application.h"
#include "browser/infoform.h"
#include "browser/mainform.h"
#include "browser/messages.h"
#include "browser/node_commands.h"
#include "browser/node_names.h"
#include "tests/gui/explorer_fixture.h"
#include "tests/gui/fake_prompts.h"
#include "tests/support/demo_image.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

using Names = std::vector<QString>;

// one_txt, a free slot, docs (holding letter_txt) and two_txt, an executable.
struct Sample {
    // Kept after the build because the extraction test asks it for the stored bytes of docs.
    ImageBuilder builder;
    ImageBuilder::Node docs = 0;
    Bytes image;

    Sample() {
        builder.addFile(builder.root(), "one_txt", "one");
        // The free slot takes index 1, so docs gets index 2 and two_txt index 3. The gap lets a
        // test tell slot numbers from row numbers.
        builder.addFreeSlot(builder.root());
        docs = builder.addDir(builder.root(), "docs");
        builder.addFile(docs, "letter_txt", "Dear QL,");
        // The data size of 512 differs from the 100 bytes of content, so the two figures can't be
        // swapped in the information report unnoticed.
        const FileSpec exe = executable("two_txt", Bytes(100, 0x4E), 512);
        builder.addFile(builder.root(), exe);
        image = builder.build();
    }
};

class MainWindow : public ExplorerTest {
protected:
    // Without a name, the image goes to the same c.win in the test's directory. A test that still
    // needs a container opened that way must give the second one another name.
    QString write(const Bytes& bytes, const std::string& name = "c.win") {
        return QString::fromStdString(writeFile(dir + "/" + name, bytes));
    }
    // Opens a container through File, Open; returns its node.
    QTreeWidgetItem* open(const QString& path) { return openPath(path); }
    // The image becomes a real file first, so a container built in memory goes through the same
    // open path as one on disk.
    QTreeWidgetItem* open(const Bytes& image) { return open(write(image)); }
    // Opens the sample and lists its root.
    QTreeWidgetItem* openSample() {
        QTreeWidgetItem* root = open(sample.image);
        tree()->expandItem(root);
        return root;
    }
    // Looks at direct children and returns the first whose name column matches. The parent must
    // have been expanded before, since until then it holds just a placeholder. Null means no
    // match, and passing that on to setCurrentItem would clear the selection rather than fail.
    static QTreeWidgetItem* child(QTreeWidgetItem* parent, const QString& name) {
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->text(0) == name) return parent->child(i);
        }
        return nullptr;
    }
    // Gives the names in the order the tree holds its children, so comparing the result checks
    // sorting as well as content.
    static Names captions(QTreeWidgetItem* parent) {
        Names out;
        for (int i = 0; i < parent->childCount(); ++i) out.push_back(parent->child(i)->text(0));
        return out;
    }

    // The items a menu offers when it opens: the visible ones for the popup,
    // the enabled ones for the File menu.
    Names popupItems() {
        // popup() returns at once, where exec() would wait for a choice, so the items can be read
        // while the menu is open. Reading them without opening it would show whatever state the
        // last opening left.
        QMenu* popup = menu("PopupTreeView");
        popup->popup(QPoint(0, 0));
        Names out;
        for (QAction* a : popup->actions()) {
            // Object names stay the same in both languages, so the expected lists don't depend on
            // the captions. Named separators such as N2 are actions too and appear in the lists.
            if (a->isVisible()) out.push_back(a->objectName());
        }
        popup->hide();
        return out;
    }
    Names enabledFileItems() {
        // Same method as for the popup, but this menu greys its items instead of hiding them, so
        // the enabled state is what counts. The separators N5 and N6 count as enabled.
        QMenu* file = menu("menuFile");
        file->popup(QPoint(0, 0));
        Names out;
        for (QAction* a : file->actions()) {
            if (a->isEnabled()) out.push_back(a->objectName());
        }
        file->hide();
        return out;
    }
    Names boxTexts() const {
        Names out;
        for (const auto& box : fake.boxes) out.push_back(box.text);
        return out;
    }
    // One error box with the text shown (the error's text and its full stop)
    // and, under it, what the error concerns.
    void expectErrorBox(const std::string& shown, const QString& informative = {}) {
        // Guards the indexing below. Boxes from earlier steps must be cleared first, as exactly
        // one is allowed. A failed ASSERT leaves this helper but not the calling test, which goes
        // on.
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text.toStdString(), shown);
        // The default argument is a null string and skips this check. An empty string that isn't
        // null would still be compared.
        if (!informative.isNull()) {
            EXPECT_EQ(fake.boxes[0].informative, informative);
        }
        EXPECT_EQ(fake.boxes[0].caption, "Ondrel Explorer");
        EXPECT_EQ(fake.boxes[0].icon, MessageIcon::Stop);
    }
    // A double click as the system delivers it: a click, then a second
    // press that comes as a double click.
    void doubleClick(QTreeWidgetItem* item) {
        // The rectangle is in viewport coordinates, which is why the events go to the viewport and
        // not to the tree itself. The item must be on show, with its parents expanded, or there is
        // no rectangle to click in.
        const QPoint at = tree()->visualItemRect(item).center();
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, at);
    }
    // A right click: the press, then the context menu request that follows it.
    void rightClick(const QPoint& at) {
        QWidget* viewport = tree()->viewport();
        QTest::mousePress(viewport, Qt::RightButton, {}, at);
        // QTest's mouse calls produce no context menu request, so it is built by hand with both
        // the local and the global position. sendEvent delivers it before returning, so the event
        // may live on the stack.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &request);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
    }
    void pressCtrl(char letter) {
        // Qt lets a window's shortcuts fire while that window is active, so the form is activated
        // before the key is sent.
        QApplication::setActiveWindow(&form());
        // Takes an upper case letter: 'S' - 'A' is 18, and Qt::Key_A + 18 is Qt::Key_S. A lower
        // case letter would give some other key.
        QTest::keyClick(tree(), Qt::Key(Qt::Key_A + (letter - 'A')), Qt::ControlModifier);
    }

    // The cast isn't checked at run time, so it holds as long as the form's tree really is a
    // TQlwaTreeView. It gives access to emptyHint(), which QTreeWidget doesn't have.
    TQlwaTreeView* treeView() { return static_cast<TQlwaTreeView*>(tree()); }

    Sample sample;
};

}  // namespace

TEST_F(MainWindow, StartsEmptyInEnglishOnceShown) {
    // Makes its own set of windows, because the test has to look at them before they are first
    // shown.
    ExplorerWindows fresh = CreateExplorerWindows();
    TForm1& f = *fresh.Form1;
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(fresh.FormInfo->isVisible());
    EXPECT_EQ(CurrentLanguage, kEnglish);
    EXPECT_EQ(f.windowTitle(), "Ondrel Explorer");
    EXPECT_EQ(f.size(), QSize(565, 453));
    EXPECT_EQ(f.tree()->indentation(), 19);
    EXPECT_EQ(f.tree()->topLevelItemCount(), 0);
    EXPECT_EQ(fresh.FormInfo->windowTitle(), "File/directory information");
    EXPECT_EQ(fresh.FormInfo->size(), QSize(378, 279));
    // The captions stored with the window are French until it is shown.
    EXPECT_EQ(f.findChild<QAction*>("mnuOpen")->text(), "&Ouvrir un QXL.WIN");
    // Showing the window applies the captions of the current language: mnuOpen reads French just
    // before this call and English after it.
    f.show();
    const std::pair<const char*, const char*> expected[] = {
        {"mnuOpen", "&Open a QXL.WIN file"},          {"mnuCloseQWLA", "Close the QXL.WIN file"},
        {"mnuInfoFile", "File &information"},         {"mnuTvInfo", "File &information"},
        {"mnuTvRootClose", "Close the QXL.WIN file"}, {"mnuAboutProgram", "the program"},
    };
    // The name is added to the message because a failure inside the loop would not otherwise tell
    // which action had the wrong caption.
    for (auto [name, text] : expected) EXPECT_EQ(f.findChild<QAction*>(name)->text(), text) << name;
    EXPECT_EQ(f.findChild<QMenu*>("menuFile")->title(), "&File");
    EXPECT_EQ(f.findChild<QAction*>("mnuInfoFile")->shortcut(), QKeySequence("Ctrl+I"));

    QMenu* lang = f.findChild<QMenu*>("menuLang");
    // The check marks are read while the menu is open, the moment at which a user would see them.
    lang->popup(QPoint(0, 0));
    EXPECT_TRUE(f.findChild<QAction*>("mnuLangEnglish")->isChecked());
    EXPECT_FALSE(f.findChild<QAction*>("mnuLangFrancais")->isChecked());
    lang->hide();
}

TEST_F(MainWindow, LanguageMenuSwitchesTheCaptionsBothWays) {
    action("mnuLangFrancais")->trigger();
    EXPECT_EQ(CurrentLanguage, kFrench);
    EXPECT_EQ(action("mnuExtractFile")->text(), "&Extraire le fichier");
    EXPECT_EQ(action("mnuTvRootClose")->text(), "Fermer le QXL.WIN");
    EXPECT_EQ(action("mnuTvExtract")->text(), "&Extraire le fichier");
    EXPECT_EQ(menu("menuFile")->title(), "&Fichier");
    EXPECT_EQ(menu("mnuAbout")->title(), QString::fromUtf8("À propos..."));
    EXPECT_EQ(menu("menuLang")->title(), "Langu(ag)e");
    menu("menuLang")->popup(QPoint(0, 0));
    EXPECT_TRUE(action("mnuLangFrancais")->isChecked());
    EXPECT_FALSE(action("mnuLangEnglish")->isChecked());
    menu("menuLang")->hide();

    action("mnuLangEnglish")->trigger();
    EXPECT_EQ(CurrentLanguage, kEnglish);
    EXPECT_EQ(action("mnuExtractFile")->text(), "E&xtract file");
    EXPECT_EQ(action("mnuTvRootClose")->text(), "Close the QXL.WIN file");

    // Each activation applies the captions of the language in force.
    LanguageScope french(kFrench);
    // The menu last chose English, so a French caption after this event must come from the
    // activation and not from the earlier trigger.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&form(), &activate);
    EXPECT_EQ(action("mnuQuit")->text(), "&Quitter");
}

TEST_F(MainWindow, MenusFollowTheSelectedNode) {
    // The root must be listed before the table is built, since child() finds nothing under a
    // container that was not expanded.
    QTreeWidgetItem* root = openSample();
    QTreeWidgetItem* docs = child(root, "docs");
    // One selection with the names both menus should then offer. The vectors are compared in
    // order, so moving a menu item breaks the test just as hiding one does.
    struct Case {
        const char* what;
        QTreeWidgetItem* node;
        Names popup;
        Names file;
    };
    // The two menus differ on purpose for a directory: File enables mnuViewFile, while the popup
    // shows no mnuTvView. The stray node has no node object, and gets the same menus as no
    // selection at all.
    const Case cases[] = {
        {"file",
         child(root, "one_txt"),
         {"mnuTvInfo", "mnuTvView", "mnuExtractOptions", "mnuTvExtract", "mnuTvExtractZip"},
         {"mnuOpen", "N5", "mnuInfoFile", "mnuViewFile", "mnuExtractOptions2", "mnuExtractFile", "mnuExtractZip", "N6",
          "mnuQuit"}},
        {"none", nullptr, {"mnuTvInfo", "mnuExtractOptions"}, {"mnuOpen", "N5", "mnuExtractOptions2", "N6", "mnuQuit"}},
        {"container",
         root,
         {"mnuTvRootClose", "mnuTvRootCheck", "N2", "mnuTvInfo", "mnuExtractOptions", "mnuTvExtractFolder",
          "mnuTvExtractZip"},
         {"mnuOpen", "mnuCloseQWLA", "mnuCheckQWLA", "N5", "mnuInfoFile", "mnuExtractOptions2", "mnuExtractFolder",
          "mnuExtractZip", "N6", "mnuQuit"}},
        {"directory",
         docs,
         {"mnuTvInfo", "mnuExtractOptions", "mnuTvExtractFolder", "mnuTvExtractZip"},
         {"mnuOpen", "N5", "mnuInfoFile", "mnuViewFile", "mnuExtractOptions2", "mnuExtractFolder", "mnuExtractZip",
          "N6", "mnuQuit"}},
        {"node without object",
         new QTreeWidgetItem(tree(), QStringList{"stray"}),
         {"mnuTvInfo", "mnuExtractOptions"},
         {"mnuOpen", "N5", "mnuExtractOptions2", "N6", "mnuQuit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null node clears the current item, which is the "none" case.
        tree()->setCurrentItem(c.node);
        EXPECT_EQ(popupItems(), c.popup);
        EXPECT_EQ(enabledFileItems(), c.file);
    }
}

TEST_F(MainWindow, RightClickSelectsTheNodeUnderThePointerBeforeThePopup) {
    QTreeWidgetItem* root = openSample();
    QTreeWidgetItem* file = child(root, "one_txt");
    // The selection starts on another node than the one clicked, so that the change can be seen.
    tree()->setCurrentItem(root);
    rightClick(tree()->visualItemRect(file).center());
    EXPECT_EQ(tree()->currentItem(), file);
    QMenu* popup = menu("PopupTreeView");
    ASSERT_TRUE(popup->isVisible());
    // A view item and no close item is the popup of a file. Had the menu been worked out before
    // the selection moved, it would still be that of the container.
    EXPECT_TRUE(action("mnuTvView")->isVisible());
    EXPECT_FALSE(action("mnuTvRootClose")->isVisible());
    popup->hide();

    // Over empty space the selection stays.
    rightClick(QPoint(5, tree()->viewport()->height() - 5));
    // The click landed near the bottom of the viewport, below the few rows of the sample, where
    // there is no item to select.
    EXPECT_EQ(tree()->currentItem(), file);
    popup->hide();
}

TEST_F(MainWindow, ListsADirectoryOnceInSlotOrder) {
    QTreeWidgetItem* root = open(sample.image);
    // An unlisted container holds one placeholder child, recognisable by its null node object. It
    // gives the tree something to expand before the directory has been read.
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(NodeObjectOf(root->child(0)), nullptr);
    // Taken after opening, so that the growth measured below comes from the listing alone.
    const std::uint64_t beforeListing = reads(root);
    tree()->expandItem(root);
    EXPECT_GT(reads(root), beforeListing);

    EXPECT_EQ(captions(root), (Names{"one_txt", "docs", "two_txt"}));
    std::vector<std::int32_t> entryIndexes;
    std::vector<int> grandchildren;
    for (int i = 0; i < root->childCount(); ++i) {
        entryIndexes.push_back(NodeObjectOf(root->child(i))->entryIndex);
        grandchildren.push_back(root->child(i)->childCount());
    }
    // Slot 1 is free: it gets no node but still counts, so the third row carries index 3.
    EXPECT_EQ(entryIndexes, (std::vector<std::int32_t>{0, 2, 3}));
    // docs has its own placeholder while unlisted, and the two files have no children.
    EXPECT_EQ(grandchildren, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(NodeObjectOf(root->child(1))->kind, TQlwaTreeViewNodeObject::kDirectory);
    // The link between node and node object goes both ways, and the two ends must agree.
    EXPECT_EQ(NodeObjectOf(root->child(1))->treeNode, root->child(1));

    // Collapsing and expanding again reads nothing and keeps the same nodes.
    const std::uint64_t afterListing = reads(root);
    // Comparing this pointer after the second expansion shows whether the children were rebuilt.
    // Equal captions alone would not.
    const TQlwaTreeViewNodeObject* docs = NodeObjectOf(root->child(1));
    tree()->collapseItem(root);
    tree()->expandItem(root);
    EXPECT_EQ(reads(root), afterListing);
    EXPECT_EQ(NodeObjectOf(root->child(1)), docs);
    EXPECT_EQ(root->childCount(), 3);

    // An empty directory loses its placeholder and stops offering to expand.
    ImageBuilder b;
    b.addDir(b.root(), "empty");
    QTreeWidgetItem* other = open(b.build());
    tree()->expandItem(other);
    // The only child is the directory "empty", so this second expansion is the one that finds no
    // entries.
    tree()->expandItem(other->child(0));
    EXPECT_EQ(other->child(0)->childCount(), 0);
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(MainWindow, AListingErrorKeepsTheChildrenBuiltBeforeIt) {
    // Nine entries: slots 0 to 6 lie in the root's first cluster, the rest in
    // a second one that the damaged map puts out of range.
    ImageBuilder b;
    for (int i = 0; i < 9; ++i) b.addFile(b.root(), "f" + std::to_string(i), "x");
    Bytes image = b.build();
    // The map entry of the root's first cluster leads to its second. With 60000 there, the first
    // seven entries can still be read and the step to the eighth fails.
    setMapEntry(image, b.chain(b.root())[0], 60000);
    QTreeWidgetItem* root = open(image);

    tree()->expandItem(root);
    expectErrorBox("cluster index too big.", root->text(0));
    EXPECT_EQ(captions(root), (Names{"f0", "f1", "f2", "f3", "f4", "f5", "f6"}));
    // A listing that failed counts as done: expanding again neither retries it nor shows a second
    // box, and the seven nodes stay.
    tree()->collapseItem(root);
    tree()->expandItem(root);
    EXPECT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(root->childCount(), 7);
}

TEST_F(MainWindow, ExpandingANodeWithoutNodeObjectIsRefused) {
    auto* stray = new QTreeWidgetItem(tree(), QStringList{"stray"});
    // The child gives the node something to expand. Neither item has a node object, which is what
    // the refusal is about.
    new QTreeWidgetItem(stray);
    tree()->expandItem(stray);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "internal error 122 : null data for this node");
    EXPECT_EQ(fake.boxes[0].icon, MessageIcon::None);
    // The refusal also undoes the gesture, so the node doesn't stay open over children that were
    // not listed.
    EXPECT_FALSE(stray->isExpanded());
}

TEST_F(MainWindow, ExpandAllStopsAtTheNodesItFoundThroughALoop) {
    // A directory whose chain is the root's own: it holds itself, and a
    // listing that followed every new level would never end. It is not
    // listed: it shows why, and offers no expansion.
    const Bytes image = rootLoopImage();
    QTreeWidgetItem* root = open(image);
    tree()->expandItem(root);
    // Run after the root is listed, so that the loop directory is already a node when everything
    // is expanded.
    tree()->expandAll();
    EXPECT_EQ(captions(root), (Names{"loop", "file"}));
    QTreeWidgetItem* inner = child(root, "loop");
    ASSERT_NE(inner, nullptr);
    // Not even a placeholder is left, so there is nothing to expand and the descent ends here. The
    // reason is given in the tooltip instead of an error box.
    EXPECT_EQ(inner->childCount(), 0);
    EXPECT_EQ(inner->toolTip(0), "directory chain revisits a cluster");
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(MainWindow, ClosingOneOfTwoCopiesLeavesTheOtherWorking) {
    const QString path = write(sample.image);
    // Counts this process's descriptors whose link under /proc/self/fd leads to the container,
    // which ties the test to Linux. The path must be spelt as the system reports it, absolute and
    // without symbolic links, or the count stays 0.
    auto openDescriptors = [&] {
        int n = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            // The overload with an error code doesn't throw. A descriptor that can't be resolved
            // gives an empty path and simply doesn't match.
            if (std::filesystem::read_symlink(fd.path(), ec) == path.toStdString()) ++n;
        }
        return n;
    };
    QTreeWidgetItem* first = open(path);
    QTreeWidgetItem* second = open(path);
    tree()->expandItem(second);
    // Opening the same path twice gives two descriptors: the copies share no file, which is what
    // lets one be closed without the other.
    EXPECT_EQ(openDescriptors(), 2);
    EXPECT_EQ(second->text(0), path);

    // Only a selected container node can be closed.
    tree()->setCurrentItem(child(second, "one_txt"));
    action("mnuTvRootClose")->trigger();
    EXPECT_EQ(tree()->topLevelItemCount(), 2);

    tree()->setCurrentItem(second);
    action("mnuCloseQWLA")->trigger();
    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    EXPECT_EQ(tree()->topLevelItem(0), first);
    // The descriptor must be released as the node goes, and not at the end of the program.
    EXPECT_EQ(openDescriptors(), 1);
    // The first copy is listed only now, after the other was closed, so it has to read through its
    // own file.
    tree()->expandItem(first);
    EXPECT_EQ(captions(first), (Names{"one_txt", "docs", "two_txt"}));
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(MainWindow, OpeningErrorsAddNoNode) {
    // With one container already open, the count checked below also shows that a failed opening
    // leaves the existing node in place.
    open(sample.image);
    struct Case {
        QString answer;     // null: cancel
        std::string error;  // empty: no box
    };
    // The two bad files fail differently: one has 512 bytes with the wrong content, the other has
    // 10 bytes. Both must give the same message.
    const Case cases[] = {
        {QString(), ""},
        {QString::fromStdString(dir + "/missing.win"), "Unable to open file."},
        {write(Bytes(512, 0x20), "text.win"), "Not a QXL.WIN-formatted file !"},
        {write(Bytes(10, 0), "short.win"), "Not a QXL.WIN-formatted file !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // expectErrorBox accepts exactly one box, so those of the previous case have to go.
        fake.boxes.clear();
        fake.openAnswers = {c.answer};
        action("mnuOpen")->trigger();
        EXPECT_EQ(tree()->topLevelItemCount(), 1);
        if (c.error.empty()) {
            EXPECT_TRUE(fake.boxes.empty());
        } else {
            expectErrorBox(c.error, c.answer);  // the file that failed, under the text
        }
    }
}

TEST_F(MainWindow, InformationWritesTheReportsIntoMemo1) {
    QTreeWidgetItem* root = open(sample.image);
    tree()->setCurrentItem(root);
    action("mnuTvInfo")->trigger();
    EXPECT_EQ(fake.modalRuns, (Names{"FormInfo"}));
    QStringList lines = memoLines();
    // Ends the test if the report is shorter, before lines[2] is read.
    ASSERT_EQ(lines.size(), 16);
    // The root isn't listed yet, so the figure counts its four slots, the free one included, and
    // is given as an upper limit. Once it is listed, the report below gives the exact 3.
    EXPECT_EQ(lines[2], "Number of files & subdirectories: at most 4");
    EXPECT_EQ(windows.FormInfo->windowTitle(), "File/directory information");

    tree()->expandItem(root);
    action("mnuInfoFile")->trigger();
    EXPECT_EQ(memoLines()[2], "Number of files & subdirectories: 3");

    tree()->setCurrentItem(child(root, "two_txt"));
    action("mnuTvInfo")->trigger();
    EXPECT_EQ(memoLines(), (QStringList{"File type: executable (#1)", "Length: 100", "Data zone size: 512"}));
    EXPECT_EQ(windows.FormInfo->windowTitle(), "QL file information");

    action("mnuLangFrancais")->trigger();
    tree()->setCurrentItem(child(root, "docs"));
    action("mnuTvInfo")->trigger();
    // docs was not expanded, so its count is an upper limit too: 64 bytes are one entry.
    EXPECT_EQ(memoLines(), (QStringList{QString::fromUtf8("Type de fichier: répertoire (#255)"), "Longueur: 64",
                                        QString::fromUtf8("Nombre fichiers/sous-répertoires: au plus 1")}));
    action("mnuLangEnglish")->trigger();

    // Nothing selected: nothing happens.
    tree()->setCurrentItem(nullptr);
    action("mnuTvInfo")->trigger();
    // Four reports have been shown: the root twice, two_txt and docs. The trigger without a
    // selection must not add a fifth.
    EXPECT_EQ(fake.modalRuns.size(), 4u);
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(MainWindow, ViewAndExtractRefuseAContainerAndLeaveTheTree) {
    QTreeWidgetItem* root = open(sample.image);
    tree()->setCurrentItem(root);
    // Opening the File menu would grey its two items for a container. It isn't opened here, so the
    // commands run and have to refuse by themselves, as they must for the shortcuts.
    for (const char* name : {"mnuViewFile", "mnuExtractFile", "ShortcutView", "ShortcutExtract"}) {
        SCOPED_TRACE(name);
        fake.boxes.clear();
        action(name)->trigger();
        expectErrorBox(kRootDirectoryUnreadable, root->text(0));  // no second full stop
    }
    EXPECT_TRUE(fake.modalRuns.empty());
    EXPECT_TRUE(fake.saveProposals.empty());
    EXPECT_EQ(tree()->topLevelItemCount(), 1);
    // The single child is still the placeholder: the refused commands didn't list the container
    // either.
    EXPECT_EQ(root->childCount(), 1);
    EXPECT_EQ(tree()->currentItem(), root);
}

TEST_F(MainWindow, ViewShowsTheSelectedFileOrDirectory) {
    QTreeWidgetItem* root = openSample();
    QString shown;
    // The hook is called with the window that would run modally, so its text is read while the
    // window still exists. The string outlives it and is checked after the trigger returns.
    fake.onModal = [&](QWidget& window) { shown = window.findChild<QTextEdit*>("RichEdit1")->toPlainText(); };
    tree()->setCurrentItem(child(root, "one_txt"));
    action("mnuTvView")->trigger();
    EXPECT_EQ(shown, "one");

    // A directory's bytes hold zeros: the first view is the hex one.
    tree()->setCurrentItem(child(root, "docs"));
    action("mnuViewFile")->trigger();
    // The bytes start with the entry of letter_txt, whose first four hold its length with the
    // 64-byte header: "Dear QL," is 8 bytes, and 8 + 64 = 72 = 0x48.
    EXPECT_TRUE(shown.startsWith("0000 0048 0000 0000")) << shown.toStdString();
    EXPECT_EQ(fake.modalRuns, (Names{"FormQuillView", "FormQuillView"}));
    EXPECT_TRUE(fake.boxes.empty());
}

// The viewer, the information window and the extraction options open over
// the main window wherever it stands, not in the middle of the screen (where
// the viewer, about the main window's size, hid all of it but a strip).
TEST_F(MainWindow, SecondaryWindowsOpenCentredOverTheMainWindow) {
    QTreeWidgetItem* root = openSample();
    tree()->setCurrentItem(child(root, "one_txt"));
    // Moves the main window towards the corner, so that a window centred on the screen would miss
    // its centre by far.
    form().move(20, 30);
    QPoint centre;
    fake.onModal = [&](QWidget& window) {
        // The position is read with the window on show, when its place and its frame are settled,
        // and the window is hidden again before the command goes on.
        window.show();
        centre = window.frameGeometry().center();
        window.hide();
    };
    for (const char* item : {"mnuTvView", "mnuTvInfo", "mnuExtractOptions"}) {
        SCOPED_TRACE(item);
        // Reset so that a command which opens no window can't pass with the centre left by the
        // previous one.
        centre = {};
        action(item)->trigger();
        const QPoint offset = centre - form().frameGeometry().center();
        // Leaves room for halves lost in rounding and small frame differences: an offset of (2,
        // -2) adds up to 4 and passes, (3, 2) adds up to 5 and fails.
        EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
    }
    EXPECT_EQ(fake.modalRuns, (Names{"FormQuillView", "FormInfo", "formExtract"}));
}

TEST_F(MainWindow, ExtractWritesThroughTheExtractionEngine) {
    QTreeWidgetItem* root = openSample();
    tree()->setCurrentItem(child(root, "one_txt"));

    // Cancelling the save dialog reads nothing and writes nothing.
    std::filesystem::create_directory(dir + "/out");
    const std::uint64_t before = reads(root);
    // No save answer has been queued, which the fake dialog treats as a cancel. The proposed name
    // is recorded all the same.
    action("mnuTvExtract")->trigger();
    EXPECT_EQ(fake.saveProposals, (Names{"one_txt"}));
    EXPECT_EQ(reads(root), before);
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/out"));

    fake.saveAnswers = {QString::fromStdString(dir + "/out/one.txt")};
    action("mnuExtractFile")->trigger();
    EXPECT_EQ(readFile(dir + "/out/one.txt"), bytesOf("one"));

    // Ctrl+S on a directory extracts the directory file's data.
    tree()->setCurrentItem(child(root, "docs"));
    fake.saveAnswers = {QString::fromStdString(dir + "/out/docs")};
    pressCtrl('S');
    EXPECT_EQ(fake.saveProposals.back(), "docs");
    // The stored content of a directory starts with a 64-byte header that is not part of its data,
    // so the comparison starts after it.
    const Bytes& stored = sample.builder.content(sample.docs);
    EXPECT_EQ(readFile(dir + "/out/docs"), Bytes(stored.begin() + 64, stored.end()));
    // Just one.txt and docs: the cancelled extraction and the two finished ones left no other file
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/out"), {}), 2);
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(MainWindow, ShortcutsReachTheirCommandsWhateverTheNode) {
    QTreeWidgetItem* root = openSample();
    // The keys are sent to the tree, so it gets the focus, as it would have for a user.
    tree()->setFocus();

    // The popup has no view item for a directory; the key still views it,
    // and exactly once.
    tree()->setCurrentItem(child(root, "docs"));
    pressCtrl('V');
    EXPECT_EQ(fake.modalRuns, (Names{"FormQuillView"}));
    pressCtrl('I');
    EXPECT_EQ(fake.modalRuns, (Names{"FormQuillView", "FormInfo"}));

    tree()->setCurrentItem(nullptr);
    pressCtrl('I');
    pressCtrl('V');
    pressCtrl('S');
    // Still the two windows from before: without a selection the three keys open nothing, ask for
    // no file name and report no error.
    EXPECT_EQ(fake.modalRuns.size(), 2u);
    EXPECT_TRUE(fake.saveProposals.empty());
    EXPECT_TRUE(fake.boxes.empty());

    // Ctrl+O opens a container, Ctrl+Q quits.
    fake.openAnswers = {QString::fromStdString(writeFile(dir + "/more.win", sample.image))};
    pressCtrl('O');
    EXPECT_EQ(tree()->topLevelItemCount(), 2);
    pressCtrl('Q');
    EXPECT_FALSE(form().isVisible());
}

TEST_F(MainWindow, DoubleClickAndEnterExpandTreesAndViewFiles) {
    QTreeWidgetItem* root = open(sample.image);
    QApplication::setActiveWindow(&form());
    tree()->setFocus();
    // Selects the item first, because Return acts on the current item.
    const auto enter = [&](QTreeWidgetItem* item) {
        tree()->setCurrentItem(item);
        QTest::keyClick(tree(), Qt::Key_Return);
    };
    // A container and a directory expand and collapse, by either gesture.
    doubleClick(root);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(root->childCount(), 3);
    QTreeWidgetItem* docs = child(root, "docs");
    // The root starts expanded by the double click above and docs starts collapsed, so the same
    // two key presses give opposite results: the root closes and reopens, docs opens and closes.
    // The root must come first and end expanded, or docs would have no row to double click.
    for (QTreeWidgetItem* item : {root, docs}) {
        SCOPED_TRACE(item->text(0).toStdString());
        enter(item);
        EXPECT_EQ(item->isExpanded(), item == docs);
        enter(item);
        EXPECT_EQ(item->isExpanded(), item != docs);
        if (item == docs) {
            // Leaves docs expanded, so that letter_txt is there for the viewer check below.
            doubleClick(docs);
            EXPECT_TRUE(docs->isExpanded());
            EXPECT_EQ(captions(docs), Names{"letter_txt"});
        }
    }
    EXPECT_TRUE(fake.modalRuns.empty());

    // A file opens in the viewer.
    doubleClick(child(root, "one_txt"));
    enter(child(docs, "letter_txt"));
    EXPECT_EQ(fake.modalRuns, (Names{"FormQuillView", "FormQuillView"}));
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(MainWindow, ErrorBoxesNameTheContainerAndTheNode) {
    // Two containers; the second one's docs cannot be listed.
    open(sample.image);
    ImageBuilder b;
    const auto docs = b.addDir(b.root(), "docs");
    b.addFile(docs, "docs_letter", "x");
    Bytes image = b.build();
    setWord(image, b.entryOffset(docs) + 58, 60000);  // its first cluster lies beyond the container
    // Gets its own name because the first container is open from c.win, and because the box must
    // show which of the two failed.
    const QString damaged = write(image, "damaged.win");
    QTreeWidgetItem* second = open(damaged);
    tree()->expandItem(second);
    tree()->expandItem(child(second, "docs"));
    ASSERT_EQ(fake.boxes.size(), 1u);
    // The container's path is on the first line and the node on the second, since both containers
    // have a docs and the name alone would not tell them apart.
    EXPECT_EQ(fake.boxes[0].informative, damaged + "\ndocs");

    // A command on the node: the same lines under the text.
    fake.boxes.clear();
    tree()->setCurrentItem(child(second, "docs"));
    action("mnuViewFile")->trigger();
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].informative, damaged + "\ndocs");
}

TEST_F(MainWindow, AboutBoxesAndQuit) {
    action("mnuAboutProgram")->trigger();
    action("mnuLangFrancais")->trigger();
    action("mnuAboutProgram")->trigger();
    // Asked for while French is in force, yet compared below with a single text that has no
    // variant for each language.
    action("mnuAboutAuthor")->trigger();
    action("mnuLangEnglish")->trigger();
    // The boxes are kept in the order shown, so the indexes below follow the order of the
    // triggers.
    ASSERT_EQ(fake.boxes.size(), 3u);
    EXPECT_EQ(fake.boxes[0].text.toStdString(), MessageText(kEnglish, 38));
    EXPECT_EQ(fake.boxes[1].text.toStdString(), MessageText(kFrench, 38));
    EXPECT_EQ(fake.boxes[2].text.toStdString(), kAboutAuthorText);
    for (const auto& box : fake.boxes) {
        EXPECT_EQ(box.caption, "Ondrel Explorer");
        EXPECT_EQ(box.icon, MessageIcon::None);
    }
    action("mnuQuit")->trigger();
    EXPECT_FALSE(form().isVisible());
}

TEST_F(MainWindow, IconsAndColumnsShowWhatEachEntryIs) {
    EXPECT_EQ(treeView()->emptyHint().toStdString(), EmptyTreeHint(kEnglish));
    QTreeWidgetItem* root = open(demoImage());
    EXPECT_EQ(treeView()->emptyHint(), "");
    // The new container is selected; every row is one line high.
    EXPECT_EQ(tree()->currentItem(), root);
    EXPECT_TRUE(tree()->uniformRowHeights());
    tree()->expandItem(root);
    // Both directories have to be listed before the table is built, as its rows look up their
    // children.
    for (const char* name : {"docs", "progs"}) tree()->expandItem(child(root, name));

    // What one node should show in its columns. The tip is that of the size column, and an empty
    // text means that the column stays blank for this kind of entry.
    struct Row {
        QTreeWidgetItem* item;
        NodeIcon icon;
        const char* type;
        const char* size;
        const char* tip;
        const char* date;
    };
    QTreeWidgetItem* docs = child(root, "docs");
    QTreeWidgetItem* progs = child(root, "progs");
    const Row rows[] = {
        {root, NodeIcon::Container, "QXL.WIN", "", "", ""},
        {child(root, "README_txt"), NodeIcon::Text, "data", "178 bytes", "178 bytes", ""},
        {docs, NodeIcon::Directory, "directory", "", "", ""},
        {child(docs, "docs_letter_doc"), NodeIcon::Quill, "data", "342 bytes", "342 bytes", ""},
        {child(progs, "progs_hello_exe"), NodeIcon::Executable, "executable", "20 bytes", "20 bytes",
         "2026-12-22 12:27"},
        {child(progs, "progs_table_bin"), NodeIcon::Other, "data", "600 bytes", "600 bytes", ""},
        {child(progs, "progs_lib_rel"), NodeIcon::Other, "relogeable", "6 bytes", "6 bytes", ""},
    };
    for (const Row& r : rows) {
        // child() gives null for a name it doesn't find, so the item is checked before the trace
        // line uses it.
        ASSERT_NE(r.item, nullptr);
        SCOPED_TRACE(r.item->text(0).toStdString());
        EXPECT_EQ(NodeIconOf(*r.item), r.icon);
        EXPECT_FALSE(r.item->icon(kColumnName).isNull());
        EXPECT_EQ(r.item->text(kColumnType), r.type);
        EXPECT_EQ(r.item->text(kColumnSize), r.size);
        EXPECT_EQ(r.item->toolTip(kColumnSize), r.tip);
        EXPECT_EQ(r.item->text(kColumnDate), r.date);
    }
    const QTreeWidgetItem* header = tree()->headerItem();
    EXPECT_EQ(header->text(kColumnSize), "Size");

    // The columns and the header follow the language.
    action("mnuLangFrancais")->trigger();
    EXPECT_EQ(header->text(kColumnName), "Nom");
    EXPECT_EQ(header->text(kColumnSize), "Taille");
    // The same nodes get new texts without being listed again, so a change of language must reach
    // rows that already exist.
    EXPECT_EQ(child(progs, "progs_hello_exe")->text(kColumnType), QString::fromUtf8("exécutable"));
    EXPECT_EQ(child(progs, "progs_table_bin")->text(kColumnSize), "600 octets");
    // Closing the container comes last because its nodes go with it: docs, progs and the items in
    // the table must not be used afterwards.
    tree()->setCurrentItem(root);
    action("mnuCloseQWLA")->trigger();
    EXPECT_EQ(treeView()->emptyHint().toStdString(), EmptyTreeHint(kFrench));
    action("mnuLangEnglish")->trigger();
}

TEST_F(MainWindow, HeaderClicksSortThenGoBackToSlotOrder) {
    QTreeWidgetItem* root = open(demoImage());
    tree()->expandItem(root);
    QTreeWidgetItem* progs = child(root, "progs");
    tree()->expandItem(progs);
    QHeaderView* header = tree()->header();
    // The section's position is asked for at each click, in viewport coordinates, so the click
    // still lands in the right column if widths have changed.
    const auto click = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    const Names slotOrder{"progs_hello_exe", "progs_hello_bas", "progs_table_bin", "progs_lib_rel"};
    EXPECT_EQ(captions(progs), slotOrder);
    // Sizes are compared as numbers: 6, 20, 38, 600. Compared as text, "6 bytes" would come after
    // "38 bytes".
    click(kColumnSize);  // 20, 38, 600 and 6 bytes
    EXPECT_EQ(captions(progs), (Names{"progs_lib_rel", "progs_hello_exe", "progs_hello_bas", "progs_table_bin"}));
    click(kColumnSize);
    EXPECT_EQ(captions(progs), (Names{"progs_table_bin", "progs_hello_bas", "progs_hello_exe", "progs_lib_rel"}));
    // The third click on a column ends the sort and brings back slot order, and the indicator goes
    // away with it.
    click(kColumnSize);
    EXPECT_EQ(captions(progs), slotOrder);
    EXPECT_FALSE(header->isSortIndicatorShown());
    // A click on another column starts again with ascending order.
    click(kColumnName);
    EXPECT_EQ(captions(progs), (Names{"progs_hello_bas", "progs_hello_exe", "progs_lib_rel", "progs_table_bin"}));
    EXPECT_TRUE(header->isSortIndicatorShown());
    // A directory listed while sorted comes sorted, its folders first; the
    // containers stay in the order they were opened in slot order.
    QTreeWidgetItem* docs = child(root, "docs");
    // The sort by name is in force before docs is read, so the order has to be applied as its
    // nodes are added.
    tree()->expandItem(docs);
    EXPECT_EQ(captions(docs), (Names{"docs_old", "docs_letter_doc", "docs_letter_txt"}));
    click(kColumnName);  // descending: the folders stay first
    EXPECT_EQ(captions(docs), (Names{"docs_old", "docs_letter_txt", "docs_letter_doc"}));
    // Slot order has no rule for folders: docs_old goes back to its own slot, after the two files.
    click(kColumnName);
    EXPECT_EQ(captions(docs), (Names{"docs_letter_txt", "docs_letter_doc", "docs_old"}));
}

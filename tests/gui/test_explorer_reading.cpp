// The explorer on containers as other tools write them: files of length 64
// without a cluster view, extract and drag as empty files; a directory
// whose length the container cannot hold shows the error; every file of
// the container another tool made opens in the viewer.
#include <gtest/gtest.h>

#include <filesystem>

#include <QMimeData>
#include <QTextEdit>
#include <QUrl>

#include "browser/mainform.h"
#include "extraction/extract.h"
#include "tests/gui/explorer_fixture.h"
#include "tests/support/samples.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

namespace fs = std::filesystem;

// Opens containers in the explorer's tree and triggers its view, extract and drag paths, watching
// the modal windows, message boxes and read counts they cause. The built images each carry one
// peculiarity: a file without clusters, an impossible directory length, or a large binary in
// scattered clusters. They are all written to the same c.win, so a later image replaces the file
// of an earlier one. Nodes are looked up by caption among the children already listed, which is
// why a parent is expanded before its child is sought.
class ExplorerReading : public ExplorerTest {
protected:
    QTreeWidgetItem* open(const Bytes& image) {
        return openPath(QString::fromStdString(writeFile(dir + "/c.win", image)));
    }
    static QTreeWidgetItem* child(QTreeWidgetItem* parent, const QString& name) {
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->text(0) == name) return parent->child(i);
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(ExplorerReading, EmptyFilesWithoutAClusterViewExtractAndDragAsEmpty) {
    ImageBuilder b;
    b.addFile(b.root(), FileSpec{.name = "none", .data = {}, .allocate = false});
    QTreeWidgetItem* root = open(b.build());
    tree()->expandItem(root);
    QTreeWidgetItem* node = child(root, "none");
    ASSERT_NE(node, nullptr);
    tree()->setCurrentItem(node);

    // The starting value tells a viewer that showed an empty text from one that never ran.
    QString shown = "unset";
    fake.onModal = [&](QWidget& window) {
        if (auto* text = window.findChild<QTextEdit*>("RichEdit1")) shown = text->toPlainText();
    };
    action("mnuTvView")->trigger();
    EXPECT_EQ(shown, "");
    EXPECT_EQ(fake.modalRuns, std::vector<QString>{"FormQuillView"});

    fake.saveAnswers = {QString::fromStdString(dir + "/none.out")};
    action("mnuTvExtract")->trigger();
    EXPECT_EQ(readFile(dir + "/none.out"), Bytes{});

    // dragMimeData is a member of TQlwaTreeView, so the drag can be tested without moving the
    // mouse.
    auto* view = qobject_cast<TQlwaTreeView*>(tree());
    ASSERT_NE(view, nullptr);
    const std::unique_ptr<QMimeData> mime = view->dragMimeData({node});
    ASSERT_NE(mime, nullptr);
    ASSERT_EQ(mime->urls().size(), 1);
    // The URL of the dragged node names a local file that can already be read at this point,
    // before any drop takes place.
    EXPECT_EQ(readFile(mime->urls()[0].toLocalFile().toStdString()), Bytes{});
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(ExplorerReading, ADirectoryLengthOfTwoGigabytesShowsTheError) {
    for (const bool rootLength : {true, false}) {
        SCOPED_TRACE(rootLength ? "root" : "docs");
        // Exactly one box is expected in each pass, so those of the previous pass must go.
        fake.boxes.clear();
        ImageBuilder b;
        b.addFile(b.root(), "a", "alpha");
        const auto docs = b.addDir(b.root(), "docs");
        b.addFile(docs, "docs_b", "beta");
        Bytes image = b.build();
        // 0x80000000 is 2,147,483,648, one more than a signed 32-bit length can hold. It goes to
        // offset 54 for the root's length, or to the start of the directory's entry for docs.
        setLong(image, rootLength ? 54 : b.entryOffset(docs), 0x80000000u);
        QTreeWidgetItem* root = open(image);
        tree()->expandItem(root);
        QTreeWidgetItem* listed = root;
        if (!rootLength) {
            // With only docs damaged, the root lists without a message; the error belongs to the
            // moment docs itself is expanded.
            EXPECT_TRUE(fake.boxes.empty());
            listed = child(root, "docs");
            ASSERT_NE(listed, nullptr);
            tree()->expandItem(listed);
        }
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text, "unexpected end of QLWA file.");
        // What the directory's chain holds is still listed.
        EXPECT_EQ(listed->child(0)->text(0), rootLength ? "a" : "docs_b");
        // Destroying the item also takes it out of the tree, so the next pass, which writes the
        // same path, starts without this node.
        delete root;
    }
}

TEST_F(ExplorerReading, ViewingABinaryFileReadsOnlyItsBeginning) {
    // 1 MB in scattered 512-byte clusters: reading it whole takes 2,048
    // reads, its hex view 17.
    Geometry g;
    g.scatter = true;
    ImageBuilder b(g);
    Bytes data(1 << 20, 'x');
    // One zero byte near the start is enough for the viewer to choose the hex view; the letter x
    // is 0x78, hence the "7878 7878" expected below.
    data[100] = 0;
    b.addFile(b.root(), FileSpec{.name = "bin", .data = data});
    QTreeWidgetItem* root = open(b.build());
    tree()->expandItem(root);
    tree()->setCurrentItem(child(root, "bin"));
    QString shown;
    fake.onModal = [&](QWidget& window) {
        if (auto* text = window.findChild<QTextEdit*>("RichEdit1")) shown = text->toPlainText();
    };
    // Taken after the tree is expanded, so reads made for the listing do not count. The limit of
    // 40 leaves some room above the 17 of the hex view and is still far from 2,048.
    const std::uint64_t before = reads(root);
    action("mnuTvView")->trigger();
    EXPECT_TRUE(shown.startsWith("7878 7878")) << shown.left(40).toStdString();
    EXPECT_LT(reads(root) - before, 40u);
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(ExplorerReading, EveryFileOfThePeerGeneratedSampleViews) {
    ONDREL_NEED_SAMPLES(samples);
    QTreeWidgetItem* root = openPath(QString::fromStdString(samples + "/peer-generated/qxltool_1mb_512b_clusters.win"));
    // The walk below sees only nodes present in the tree, so everything is expanded first.
    tree()->expandAll();
    int files = 0;
    std::vector<QTreeWidgetItem*> pending{root};
    while (!pending.empty()) {
        QTreeWidgetItem* item = pending.back();
        pending.pop_back();
        // Children are pushed before the node is judged, so directories are still walked although
        // the test below skips them. The order of the visit does not matter, as only totals are
        // compared.
        for (int i = 0; i < item->childCount(); ++i) pending.push_back(item->child(i));
        const TQlwaTreeViewNodeObject* object = NodeObjectOf(item);
        if (object == nullptr || object->kind != TQlwaTreeViewNodeObject::kFile) continue;
        ++files;
        tree()->setCurrentItem(item);
        action("mnuTvView")->trigger();
    }
    // Without this, a tree that listed no files would pass, with zero files matching zero modal
    // windows.
    EXPECT_GT(files, 0);
    EXPECT_EQ(fake.modalRuns.size(), static_cast<std::size_t>(files));
    EXPECT_TRUE(fake.boxes.empty());
}

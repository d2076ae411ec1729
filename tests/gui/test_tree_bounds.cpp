// The explorer's tree on hostile containers: expand-all ('*') ends however
// the directories link, showing the nodes it may not list, and a
// termination signal ends the program in the middle of a long listing.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>

#include <QLineEdit>
#include <QToolButton>

#include "browser/application.h"
#include "browser/filterbar.h"
#include "browser/mainform.h"
#include "container/container.h"
#include "container/error.h"
#include "tests/gui/explorer_fixture.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

class TreeBounds : public ExplorerTest {
protected:
    QTreeWidgetItem* open(const Bytes& image) {
        return openPath(QString::fromStdString(writeFile(dir + "/c.win", image)));
    }
    // '*' on the node, as the user presses it.
    void expandAll(QTreeWidgetItem* node) {
        tree()->setCurrentItem(node);
        QTest::keyClick(tree(), Qt::Key_Asterisk);
    }
    static int countItems(QTreeWidgetItem* item) {
        int n = 1;
        for (int i = 0; i < item->childCount(); ++i) n += countItems(item->child(i));
        return n;
    }
};

// Nested directories d/d/d/..., depth of them.
ImageBuilder nested(int depth) {
    ImageBuilder b;
    auto d = b.root();
    for (int i = 0; i < depth; ++i) d = b.addDir(d, "d");
    return b;
}

// The first child of each node from item down, to the last one.
QTreeWidgetItem* deepestFirst(QTreeWidgetItem* item, int& levels) {
    levels = 0;
    while (item->childCount() > 0 && NodeObjectOf(item->child(0)) != nullptr) {
        item = item->child(0);
        ++levels;
    }
    return item;
}

// A source whose reads, once armed, each take a second: listing a large
// directory then runs for minutes. The first slow read writes a byte to
// a pipe, so that the test knows the listing runs.
class SlowSource : public ByteSource {
public:
    SlowSource(Bytes bytes, int ready) : inner_(std::move(bytes)), ready_(ready) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override {
        if (armed) {
            if (ready_ >= 0) {
                [[maybe_unused]] const ssize_t w = ::write(ready_, "L", 1);
                ::close(ready_);
                ready_ = -1;
            }
            ::sleep(1);
        }
        return inner_.readAt(offset, dst, n);
    }
    std::uint64_t size() const override { return inner_.size(); }
    bool armed = false;

private:
    MemorySource inner_;
    int ready_;
};

constexpr const char* kChildFd = "ONDREL_TEST_LISTING_FD";

}  // namespace

TEST_F(TreeBounds, ExpandAllListsEachDirectoryOnceAndShowsTheNodesItMayNotList) {
    // A directory whose chain is the root's: listing it would show the root
    // again, without end.
    {
        const Bytes image = rootLoopImage();
        QTreeWidgetItem* root = open(image);
        expandAll(root);
        ASSERT_EQ(root->childCount(), 2);
        QTreeWidgetItem* inner = root->child(0);
        EXPECT_EQ(inner->text(0), "loop");
        EXPECT_EQ(inner->childCount(), 0);  // not expandable
        EXPECT_EQ(inner->toolTip(0).toStdString(), errors::kDirectoryChainRepeats);
        EXPECT_EQ(NodeObjectOf(inner)->listingRefusal, errors::kDirectoryChainRepeats);
        EXPECT_TRUE(fake.boxes.empty());
        // Enter or a double click on it says why it does not open.
        tree()->setCurrentItem(inner);
        QApplication::setActiveWindow(&form());
        QTest::keyClick(tree(), Qt::Key_Return);
        const QPoint row = tree()->visualItemRect(inner).center();
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, row);
        ASSERT_EQ(fake.boxes.size(), 2u);
        for (const FakePrompts::Box& box : fake.boxes) {
            EXPECT_EQ(box.text.toStdString(), std::string(errors::kDirectoryChainRepeats) + ".");
            EXPECT_EQ(box.informative, QString::fromStdString(dir + "/c.win") + "\nloop");
        }
        EXPECT_EQ(inner->childCount(), 0);
        fake.boxes.clear();
    }
    // 70 nested directories: the 64th is shown, not listed.
    {
        ImageBuilder b = nested(70);
        QTreeWidgetItem* root = open(b.build());
        expandAll(root);
        int levels = 0;
        QTreeWidgetItem* last = deepestFirst(root, levels);
        EXPECT_EQ(levels, kMaxNestingDepth);
        EXPECT_EQ(last->childCount(), 0);
        EXPECT_EQ(last->toolTip(0).toStdString(), errors::kNestedTooDeep);
        EXPECT_TRUE(last->parent()->isExpanded());
        EXPECT_TRUE(fake.boxes.empty());
    }
    // 40 levels, each directory holding its child twice (two entries, one
    // chain): 2^40 nodes for an expand-all that followed every entry. Each
    // directory is listed once; its second entry stays collapsed.
    {
        const Bytes image = sharedDirectoryChain(40);
        QTreeWidgetItem* root = open(image);
        expandAll(root);
        int levels = 0;
        deepestFirst(root, levels);
        EXPECT_EQ(levels, 40);
        // The container, two nodes a level, and the collapsed second one's placeholder.
        EXPECT_EQ(countItems(root), 1 + 40 * 3);
        EXPECT_FALSE(root->child(1)->isExpanded());
        EXPECT_TRUE(fake.boxes.empty());
    }
}

// The filter box looks through the tree's own listing: it stops where the
// tree does, 64 levels down, and names the directory it could not look in.
TEST_F(TreeBounds, FilterStopsWhereTheTreeStopsAndSaysSo) {
    ImageBuilder b = nested(70);
    b.addFile(b.root(), "near_leaf", "x");
    open(b.build());
    auto* bar = form().findChild<TFilterBar*>("FilterBar");
    auto* box = form().findChild<QLineEdit*>("FilterBox");
    ASSERT_TRUE(bar && box);
    bar->open();
    QTest::keyClicks(box, "leaf");
    bar->finish();
    // Said in the bar; the box comes on demand.
    EXPECT_TRUE(fake.boxes.empty());
    auto* errorsButton = form().findChild<QToolButton*>("FilterErrors");
    ASSERT_TRUE(errorsButton != nullptr && errorsButton->isVisible());
    EXPECT_TRUE(errorsButton->toolTip().contains(errors::kNestedTooDeep)) << errorsButton->toolTip().toStdString();
    errorsButton->click();
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_TRUE(fake.boxes[0].text.contains(errors::kNestedTooDeep)) << fake.boxes[0].text.toStdString();
    QTreeWidgetItem* root = tree()->topLevelItem(0);
    EXPECT_FALSE(root->child(root->childCount() - 1)->isHidden());  // near_leaf found
}

// The far side of the next test: an explorer whose listing of a slow
// container runs for minutes. Runs only as the child that test starts.
TEST(TreeBoundsChild, ListsASlowContainer) {
    const char* fd = std::getenv(kChildFd);
    if (fd == nullptr) GTEST_SKIP() << "runs only as the child of TerminationSignalEndsALongListing";
    ImageBuilder b;
    // 800 entries in 100 clusters: the root's listing alone takes 100 s.
    for (int i = 0; i < 800; ++i) b.addDir(b.root(), "d" + std::to_string(i));
    ExplorerWindows windows = CreateExplorerWindows();
    TForm1& form = *windows.Form1;
    CloseOnTermination(form);
    form.show();
    auto source = std::make_unique<SlowSource>(b.build(), std::atoi(fd));
    SlowSource& slow = *source;
    auto* item = new TQlwaTreeItem(form.tree(), std::make_unique<TQlwaTreeViewNodeObject>(std::move(source)));
    item->setText(0, "slow.win");
    new QTreeWidgetItem(item);
    slow.armed = true;
    QTimer::singleShot(0, &form, [&] { RunCommand([&] { form.ExpandAllBelow(item); }); });
    QApplication::exec();
}

TEST(TreeBoundsSignal, TerminationSignalEndsALongListing) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::setenv(kChildFd, std::to_string(ready[1]).c_str(), 1);
        ::execl("/proc/self/exe", "ondrel_gui_tests", "--gtest_filter=TreeBoundsChild.ListsASlowContainer",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    // The child says when its listing has started.
    pollfd p{ready[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 60 * 1000), 1);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(pid, SIGTERM);
    // The listing has more than a minute to go; the signal ends it at once.
    // Waiting is bounded so that an explorer that waits for the listing
    // fails instead of passing late.
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 300 && done == 0; ++i) {
        done = ::waitpid(pid, &status, WNOHANG);
        if (done == 0) ::usleep(100 * 1000);
    }
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "SIGTERM did not end the explorer during a long listing";
    }
    // Ended by the signal inside the listing (or, had it come between two
    // events, through the message loop, closing the windows).
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << status;
}

// A directory whose chain loops back on itself: expanding it by hand, or
// '*' on the container, lists the rows its clusters hold once, and the
// directory's node ends the listing with the error -- never the slot
// limit's 65,535 rows.
TEST_F(TreeBounds, AChainThatLoopsListsBoundedRowsAndEndsInAnErrorNode) {
    const Bytes image = loopingDirectoryImage(20);
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "expand-all" : "by hand");
        QTreeWidgetItem* root = open(image);
        if (all) {
            expandAll(root);
        } else {
            root->setExpanded(true);
            ASSERT_EQ(root->childCount(), 1);
            root->child(0)->setExpanded(true);
        }
        ASSERT_EQ(root->childCount(), 1);
        QTreeWidgetItem* d = root->child(0);
        EXPECT_EQ(d->childCount(), 20);
        EXPECT_EQ(countItems(root), 22);
        EXPECT_EQ(d->toolTip(0).toStdString(), errors::kDirectoryChainRepeats);
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_TRUE(fake.boxes[0].text.contains(errors::kDirectoryChainRepeats)) << fake.boxes[0].text.toStdString();
        fake.boxes.clear();
    }
}

// The filter looks through the same listing: it finds what the loop's
// clusters hold once, and names the directory it could not list to its end.
TEST_F(TreeBounds, TheFilterOnAChainThatLoopsFindsEachRowOnce) {
    QTreeWidgetItem* root = open(loopingDirectoryImage(20));
    auto* bar = form().findChild<TFilterBar*>("FilterBar");
    auto* box = form().findChild<QLineEdit*>("FilterBox");
    ASSERT_TRUE(bar && box);
    bar->open();
    QTest::keyClicks(box, "f1");
    bar->finish();
    // Named in the bar; its button shows the box.
    EXPECT_TRUE(fake.boxes.empty());
    form().findChild<QToolButton*>("FilterErrors")->click();
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_TRUE(fake.boxes[0].text.contains(errors::kDirectoryChainRepeats)) << fake.boxes[0].text.toStdString();
    ASSERT_EQ(root->childCount(), 1);
    QTreeWidgetItem* d = root->child(0);
    EXPECT_EQ(d->childCount(), 20);
    int shown = 0;
    for (int i = 0; i < d->childCount(); ++i) shown += d->child(i)->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, 11);  // f1 and f10 to f19
}

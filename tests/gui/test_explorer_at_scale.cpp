// The explorer on big and damaged trees: sorting, a listing that fails and
// is tried again, the filter on a damaged container, the replace question,
// a Stop that answers, long reports, and termination signals while a
// summary is shown or a drag's files are out.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "browser/application.h"
#include "browser/filterbar.h"
#include "browser/infoform.h"
#include "browser/mainform.h"
#include "browser/node_export.h"
#include "browser/node_names.h"
#include "browser/prompts.h"
#include "extraction/extract.h"
#include "tests/gui/explorer_fixture.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Names = std::vector<QString>;

// A container whose reads fail over one range while failing is set, and
// take delay each once armed.
class TroubledSource : public ByteSource {
public:
    // The failing range is half open, from_ included and to_ not. The defaults leave it empty, so
    // such a source reads normally even with failing set.
    TroubledSource(Bytes bytes, std::uint64_t from = 0, std::uint64_t to = 0)
        : inner_(std::move(bytes)), from_(from), to_(to) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override {
        // Fails a read that touches the range at all, by reporting zero bytes and not by throwing.
        // With a range of 100 to 200, ten bytes at 90 end at 100 and pass, while ten bytes at 91
        // fail. A failed read returns before the delay and before onRead.
        if (failing && offset < to_ && offset + n > from_) return 0;
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        if (onRead) onRead();
        return inner_.readAt(offset, dst, n);
    }
    std::uint64_t size() const override { return inner_.size(); }
    // Public, like delay and onRead, so that a test can change the source's behaviour after the
    // tree has taken ownership of it.
    bool failing = false;
    std::chrono::microseconds delay{0};
    std::function<void()> onRead;

private:
    MemorySource inner_;
    std::uint64_t from_, to_;
};

class AtScale : public ExplorerTest {
protected:
    QTreeWidgetItem* open(const Bytes& image) {
        // The count of open containers goes into the file name, c0.win, then c1.win, so a second
        // container does not overwrite the first.
        imagePath = writeFile(dir + "/c" + std::to_string(tree()->topLevelItemCount()) + ".win", image);
        return openPath(QString::fromStdString(imagePath));
    }
    // The node takes ownership of the source. A test that wants to steer it later keeps a
    // reference, which is good as long as the node exists.
    QTreeWidgetItem* openSource(std::unique_ptr<ByteSource> source) {
        auto* item = new TQlwaTreeItem(tree(), std::make_unique<TQlwaTreeViewNodeObject>(std::move(source)));
        item->setText(0, "troubled.win");
        // An empty child gives the unlisted node something to expand. Expanding it is what makes
        // the tree read the real entries.
        new QTreeWidgetItem(item);
        return item;
    }
    static QTreeWidgetItem* child(QTreeWidgetItem* item, const char* name) {
        for (int i = 0; i < item->childCount(); ++i) {
            if (item->child(i)->text(0) == name) return item->child(i);
        }
        return nullptr;
    }
    static Names captions(QTreeWidgetItem* item) {
        Names out;
        for (int i = 0; i < item->childCount(); ++i) out.push_back(item->child(i)->text(0));
        return out;
    }
    void clickHeader(int column) {
        QHeaderView* header = tree()->header();
        // Five pixels inside the section's left edge and halfway down the header. The position is
        // relative to the header's viewport, so the click is sent there and not to the header
        // itself.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
    void extractFolder(QTreeWidgetItem* item, const std::string& folder) {
        tree()->setCurrentItem(item);
        // The answer has to be queued before the trigger, since the command asks for its folder
        // while trigger() is still running.
        fake.folderAnswers.push_back(QString::fromStdString(folder));
        action("mnuTvExtractFolder")->trigger();
    }
    void zip(QTreeWidgetItem* item, const std::string& archive) {
        tree()->setCurrentItem(item);
        fake.saveAnswers.push_back(QString::fromStdString(archive));
        action("mnuTvExtractZip")->trigger();
    }

    std::string imagePath;
};

}  // namespace

TEST_F(AtScale, NamesSortWithoutRegardToCaseFoldersFirstBothWays) {
    ImageBuilder b;
    b.addFile(b.root(), "beta", "b");
    b.addDir(b.root(), "Zdir");
    b.addFile(b.root(), "Alpha", "a");
    b.addDir(b.root(), "adir");
    b.addFile(b.root(), "Cat", "c");
    QTreeWidgetItem* root = open(b.build());
    tree()->expandItem(root);
    clickHeader(kColumnName);
    // Compared by character code, "Zdir" would come before "adir" and "Cat" before "beta", so this
    // order shows that case is ignored.
    EXPECT_EQ(captions(root), (Names{"adir", "Zdir", "Alpha", "beta", "Cat"}));
    clickHeader(kColumnName);
    // The second click reverses the names within each group, but the folders stay above the files.
    EXPECT_EQ(captions(root), (Names{"Zdir", "adir", "Cat", "beta", "Alpha"}));
    // The third click drops the sorting and brings back the order in which the entries were added
    // to the container.
    clickHeader(kColumnName);
    EXPECT_EQ(captions(root), (Names{"beta", "Zdir", "Alpha", "adir", "Cat"}));
}

TEST_F(AtScale, AFailedListingSaysWhyAndEnterOrADoubleClickListsItAgain) {
    ImageBuilder b;
    const auto sub = b.addDir(b.root(), "sub");
    b.addFile(sub, "inner", "x");
    b.addFile(b.root(), "after", "y");
    const Bytes image = b.build();
    // Byte position of the folder's first cluster, its number times the cluster size. Failing just
    // this cluster leaves the root readable, so "sub" itself can still be listed.
    const std::uint64_t at = std::uint64_t{b.chain(sub)[0]} * b.clusterSize();
    auto source = std::make_unique<TroubledSource>(image, at, at + b.clusterSize());
    // Taken before the move. Only the pointer's ownership changes hands, the object stays where it
    // is, so the reference remains good.
    TroubledSource& troubled = *source;
    QTreeWidgetItem* root = openSource(std::move(source));
    tree()->expandItem(root);
    QTreeWidgetItem* folder = child(root, "sub");
    ASSERT_NE(folder, nullptr);
    // The cache key identifies the icon's contents, which allows a check that a failure changes
    // the icon and that a later success restores it.
    const qint64 folderIcon = folder->icon(0).cacheKey();

    troubled.failing = true;
    tree()->expandItem(folder);
    ASSERT_EQ(fake.boxes.size(), 1u);
    const QString error = fake.boxes[0].text;
    EXPECT_TRUE(ListingFailed(folder));
    EXPECT_NE(folder->icon(0).cacheKey(), folderIcon);
    // The tooltip holds the bare message; the full stop is added only for the box.
    EXPECT_EQ(folder->toolTip(0) + ".", error);

    // Enter and a double click show the error again, trying anew.
    tree()->setCurrentItem(folder);
    QApplication::setActiveWindow(&form());
    QTest::keyClick(tree(), Qt::Key_Return);
    ASSERT_EQ(fake.boxes.size(), 2u);
    EXPECT_EQ(fake.boxes[1].text, error);
    EXPECT_EQ(fake.boxes[1].informative, "troubled.win\nsub");
    // visualItemRect gives viewport coordinates, so the double click must go to the viewport.
    const QPoint row = tree()->visualItemRect(folder).center();
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, row);
    // One box for each failed try: the expansion, Enter and the double click. The count staying at
    // three below shows that the next try succeeded.
    EXPECT_EQ(fake.boxes.size(), 3u);

    // Once the medium reads again, a double click lists it and the node is
    // a folder like any other.
    troubled.failing = false;
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(folder).center());
    EXPECT_EQ(fake.boxes.size(), 3u);
    EXPECT_FALSE(ListingFailed(folder));
    EXPECT_EQ(captions(folder), Names{"inner"});
    EXPECT_TRUE(folder->isExpanded());
    EXPECT_TRUE(folder->toolTip(0).isEmpty());
    EXPECT_EQ(folder->icon(0).cacheKey(), folderIcon);
}

TEST_F(AtScale, ExpandAllShowsABusyPointerWhileItLists) {
    ImageBuilder b;
    for (int i = 0; i < 3; ++i) b.addFile(b.addDir(b.root(), "d" + std::to_string(i)), "f", "x");
    auto source = std::make_unique<TroubledSource>(b.build());
    TroubledSource& watched = *source;
    QTreeWidgetItem* root = openSource(std::move(source));
    int busyReads = 0;
    // Runs inside each read, which is the one point where the test can see the pointer while the
    // listing is still going on. By the time keyClick returns it must be restored.
    watched.onRead = [&] {
        const QCursor* cursor = QApplication::overrideCursor();
        busyReads += cursor != nullptr && cursor->shape() == Qt::WaitCursor;
    };
    tree()->setCurrentItem(root);
    // In a Qt tree view the asterisk key expands everything below the current item.
    QTest::keyClick(tree(), Qt::Key_Asterisk);
    EXPECT_GT(busyReads, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(root->child(2)->childCount(), 1);
}

TEST_F(AtScale, TheFilterKeepsEveryTypedKeyOnADamagedContainer) {
    ImageBuilder b;
    const auto many = b.addDir(b.root(), "many");
    for (int i = 0; i < 9; ++i) b.addFile(many, "letter" + std::to_string(i), "x");
    b.addFile(b.root(), "letter_txt", "x");
    Bytes image = b.build();
    // The cluster map now sends the folder's chain from its first cluster to number 60000, far
    // beyond this small container.
    setMapEntry(image, b.chain(many)[0], 60000);  // many cannot be listed to its end
    open(image);
    auto* bar = form().findChild<TFilterBar*>("FilterBar");
    auto* box = form().findChild<QLineEdit*>("FilterBox");
    QApplication::setActiveWindow(&form());
    bar->open();
    // Each run ends between two keys, as it does on a small tree.
    for (const char key : std::string("letter")) {
        QTest::keyClick(box, key);
        // Completes the filter run for the text so far, so each of the six prefixes meets the
        // damaged folder. An error box or a change of focus after any of them would lose the keys
        // that follow.
        bar->finish();
    }
    EXPECT_EQ(box->text(), "letter");
    EXPECT_TRUE(box->hasFocus());
    EXPECT_TRUE(fake.boxes.empty());
    // The damage is reported by this button in the bar, which leaves the keyboard with the filter
    // box.
    EXPECT_TRUE(form().findChild<QToolButton*>("FilterErrors")->isVisible());

    // Escape from inside the results closes the filter.
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_TRUE(tree()->hasFocus());
    QTest::keyClick(tree(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(box->text().isEmpty());
}

TEST_F(AtScale, TheReplaceQuestionIsAnsweredByTheRun) {
    ImageBuilder b;
    // Each file's contents are its own name, so reading it back tells an extracted file from one
    // holding "mine".
    for (const char* name : {"one", "two", "three"}) b.addFile(b.root(), name, name);
    QTreeWidgetItem* root = open(b.build());
    const std::string out = dir + "/out";
    extractFolder(root, out);
    EXPECT_TRUE(fake.replaceQuestions.empty());  // nothing was there
    auto mark = [&] {
        for (const char* name : {"one", "two", "three"}) writeFile(out + "/" + name, bytesOf("mine"));
    };
    // Counts the files still holding "mine", that is, those the run left alone.
    auto marked = [&] {
        int n = 0;
        for (const char* name : {"one", "two", "three"}) n += readFile(out + "/" + name) == bytesOf("mine");
        return n;
    };

    // Cancel: nothing written, no summary.
    mark();
    fake.boxes.clear();
    extractFolder(root, out);
    // With no answer queued the fake cancels, and cancelling ends the run: one question for the
    // first file, none for the other two.
    EXPECT_EQ(fake.replaceQuestions, (Names{QString::fromStdString(out + "/one exists already. Replace it?")}));
    EXPECT_EQ(marked(), 3);
    EXPECT_TRUE(fake.boxes.empty());

    // Skip existing, for all: asked once, every file kept.
    fake.replaceQuestions.clear();
    // The second value extends the answer to the rest of the run, hence one question for three
    // files.
    fake.replaceAnswers.push_back({ReplaceButton::Skip, true});
    extractFolder(root, out);
    EXPECT_EQ(fake.replaceQuestions.size(), 1u);
    EXPECT_EQ(marked(), 3);
    ASSERT_EQ(fake.boxes.size(), 1u);
    // Skipped files are not counted as extracted or as errors; they have a line of their own.
    EXPECT_EQ(fake.boxes[0].text.toStdString(), "Extracted 0 files (0 bytes) in 0 folders into " + out +
                                                    ", 0 errors.\n3 files that existed left as they were.");

    // Replace the first only, then skip one and replace the last.
    fake.replaceQuestions.clear();
    // Without "for all" each answer serves one file, in the container's order: one is replaced,
    // two is kept, three is replaced.
    fake.replaceAnswers = {
        {ReplaceButton::Replace, false}, {ReplaceButton::Skip, false}, {ReplaceButton::Replace, false}};
    extractFolder(root, out);
    EXPECT_EQ(fake.replaceQuestions.size(), 3u);
    EXPECT_EQ(readFile(out + "/one"), bytesOf("one"));
    EXPECT_EQ(readFile(out + "/two"), bytesOf("mine"));
    EXPECT_EQ(readFile(out + "/three"), bytesOf("three"));

    // An archive that exists: kept or cancelled, it stays; replaced, it is written.
    const std::string archive = dir + "/a.zip";
    writeFile(archive, bytesOf("not yet a zip"));
    fake.boxes.clear();
    fake.replaceQuestions.clear();
    fake.replaceAnswers = {{ReplaceButton::Skip, false}};
    zip(root, archive);
    zip(root, archive);  // no answer left: Cancel
    // Two equal questions, one from each of the two runs above.
    EXPECT_EQ(fake.replaceQuestions,
              (Names(2, QString::fromStdString("The archive " + archive + " exists already. Replace it?"))));
    EXPECT_EQ(readFile(archive), bytesOf("not yet a zip"));
    EXPECT_TRUE(fake.boxes.empty());
    fake.replaceAnswers = {{ReplaceButton::Replace, false}};
    zip(root, archive);
    EXPECT_NE(readFile(archive), bytesOf("not yet a zip"));
    EXPECT_EQ(fake.boxes.size(), 1u);
}

// The real progress box, the other answers from the test.
class RealProgress : public FakePrompts {
public:
    // The progress box has to be the real one, since the test looks for its Stop button and clicks
    // it. The other prompts stay fake, because a real modal box would wait for a user.
    std::unique_ptr<ProgressBox> progress(QWidget* parent, const QString& caption, const QString& cancel) override {
        return real.progress(parent, caption, cancel);
    }
    QtPrompts real;
};

TEST(AtScaleStop, StopDuringAFolderExtractionEndsItWithinATenthOfASecond) {
    RealProgress prompts;
    PromptsScope scope(prompts);
    // The summary is compared with English text below, so the language is fixed for the length of
    // the test.
    const LanguageScope english(kEnglish);
    const std::string dir = makeTempDir("ondrel-gui-stop");
    ExplorerWindows windows = CreateExplorerWindows();
    windows.Form1->show();
    ImageBuilder b;
    for (int i = 0; i < 400; ++i) b.addFile(b.root(), "f" + std::to_string(i), "data of the file");
    auto source = std::make_unique<TroubledSource>(b.build());
    TroubledSource& slow = *source;
    auto* root = new TQlwaTreeItem(windows.Form1->tree(), std::make_unique<TQlwaTreeViewNodeObject>(std::move(source)));
    root->setText(0, "slow.win");
    new QTreeWidgetItem(root);
    // Set last, so that building the window and the node is not slowed down.
    slow.delay = std::chrono::milliseconds(5);  // 400 files: two seconds or more

    // Stop is clicked 1.2 s in, once the box shows.
    Clock::time_point clicked;
    bool shown = false;
    // trigger() below does not return until the run is over, so this timer can fire in time only
    // if the extraction processes events as it works.
    QTimer::singleShot(1200, windows.Form1.get(), [&] {
        auto* stop = windows.Form1->findChild<QPushButton*>("ProgressStop");
        // A failure here leaves only the lambda. shown then stays false, and the check after the
        // run fails the test.
        ASSERT_NE(stop, nullptr);
        shown = stop->isVisible();
        clicked = Clock::now();
        stop->click();
    });
    windows.Form1->tree()->setCurrentItem(root);
    prompts.folderAnswers.push_back(QString::fromStdString(dir + "/out"));
    const Clock::time_point start = Clock::now();
    windows.Form1->findChild<QAction*>("mnuTvExtractFolder")->trigger();
    const Clock::time_point end = Clock::now();

    EXPECT_TRUE(shown);
    // The click came when due (the job let the events in), and the run ended soon after.
    EXPECT_LT(clicked - start, std::chrono::milliseconds(1300));
    EXPECT_LT(end - clicked, std::chrono::milliseconds(100));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_TRUE(prompts.boxes[0].text.startsWith("Stopped after ")) << prompts.boxes[0].text.toStdString();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

TEST_F(AtScale, AReportOfTenThousandLinesShowsInUnderASecond) {
    TFormInfo& info = *windows.FormInfo;
    const Clock::time_point start = Clock::now();
    info.ClearText();
    for (int i = 0; i < 10000; ++i) {
        info.AddRawLine("folder/file_" + std::to_string(i) + ": Full QLay directory (159 records)");
    }
    info.FitReport(true);
    info.show();
    // Brings the layout and painting that show() has queued into the measured time.
    QApplication::processEvents();
    // Taken before the window is hidden and its lines are read back, so neither counts towards the
    // limit.
    const auto took = Clock::now() - start;
    info.hide();
    EXPECT_EQ(memoLines().size(), 10000);
    EXPECT_LT(took, std::chrono::seconds(1));
}

TEST_F(AtScale, RepeatedErrorsAreGroupedAndTheWholeListIsSaved) {
    // Six files whose chains start beyond the container, each elsewhere:
    // one message, six entries.
    ImageBuilder b;
    std::vector<ImageBuilder::Node> lost;
    for (int i = 0; i < 6; ++i) lost.push_back(b.addFile(b.root(), "lost" + std::to_string(i), "x"));
    b.addFile(b.root(), "kept", "k");
    Bytes image = b.build();
    for (std::size_t i = 0; i < lost.size(); ++i) {
        // The six files get 60000 to 60005 as their start, all beyond the container and all
        // different. They must still form one group, because they share the message.
        setWord(image, b.entryOffset(lost[i]) + 58, static_cast<std::uint16_t>(60000 + i));
    }
    QTreeWidgetItem* root = open(image);
    bool saveOffered = false;
    // Called while the report window is up. The file name is queued before the click, since saving
    // asks for it at once.
    fake.onModal = [&](QWidget& window) {
        auto* save = window.findChild<QPushButton*>("btnSaveReport");
        saveOffered = save != nullptr && !save->isHidden();
        fake.saveAnswers.push_back(QString::fromStdString(dir + "/report.txt"));
        if (saveOffered) save->click();
    };
    extractFolder(root, dir + "/out");
    const QStringList lines = memoLines();
    // The summary, "Errors:", the group's heading, three names and the line for the remaining
    // three make seven.
    ASSERT_EQ(lines.size(), 7) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[1], "Errors:");
    EXPECT_EQ(lines[2], "6 entries: cluster index too big");
    EXPECT_EQ(lines[3], "  lost0");
    EXPECT_EQ(lines[6], QString::fromUtf8("  … and 3 more (Save report... lists them all)"));
    EXPECT_TRUE(saveOffered);
    const Bytes saved = readFile(dir + "/report.txt");
    std::string expected = lines[0].toStdString() + "\nErrors:\n";
    // The saved report is not grouped: it has one line for each entry with its message in full,
    // including the three the window leaves out.
    for (int i = 0; i < 6; ++i) expected += "lost" + std::to_string(i) + ": cluster index too big\n";
    EXPECT_EQ(std::string(saved.begin(), saved.end()), expected);
}

TEST_F(AtScale, FrenchFormatsTheToolkitsOwnWidgetsAndLongPathsShowWhole) {
    action("mnuLangFrancais")->trigger();
    // A default-constructed QLocale takes the application's default locale, which Qt's own widgets
    // also follow. This therefore checks more than the explorer's own texts.
    EXPECT_EQ(QLocale().language(), QLocale::French);
    EXPECT_EQ(QLocale().toString(1.5, 'f', 1), "1,5");
    action("mnuLangEnglish")->trigger();
    EXPECT_EQ(QLocale().language(), QLocale::English);

    ImageBuilder b;
    const std::string deep = dir + "/" + std::string(120, 'd');
    fs::create_directories(deep);
    const QString path = QString::fromStdString(writeFile(deep + "/c.win", b.build()));
    QTreeWidgetItem* root = openPath(path);
    // The item keeps the whole path and shortening is left to the view, which cuts the middle so
    // that the file name at the end stays readable.
    EXPECT_EQ(root->text(0), path);
    EXPECT_EQ(root->toolTip(0), path);
    EXPECT_EQ(tree()->textElideMode(), Qt::ElideMiddle);
}

TEST_F(AtScale, WindowsFitTheirScreen) {
    const QRect area = form().screen()->availableGeometry();
    // The list's type is spelled out because the two pointers have different classes, and the
    // compiler could not deduce a common one.
    for (QWidget* window : std::initializer_list<QWidget*>{&form(), windows.FormInfo.get()}) {
        // Three times the available area each way, so FitToScreen has to shrink the window in both
        // directions.
        window->resize(area.width() * 3, area.height() * 3);
        FitToScreen(*window);
        EXPECT_LE(window->width(), area.width()) << window->objectName().toStdString();
        EXPECT_LE(window->height(), area.height()) << window->objectName().toStdString();
    }
}

// --- Termination signals, in a child process of this program

namespace {

constexpr const char* kChildMode = "ONDREL_TEST_SIGNAL_MODE";
constexpr const char* kChildFd = "ONDREL_TEST_SIGNAL_FD";
constexpr const char* kChildDir = "ONDREL_TEST_SIGNAL_DIR";  // the parent's, which it removes

// Tells the parent once.
void tell(const std::string& text) {
    // The pipe is closed after the first message. A second write would go to a closed descriptor,
    // or to some other file that has since been given the same number.
    static bool told = false;
    if (std::exchange(told, true)) return;
    const int fd = std::atoi(std::getenv(kChildFd));
    [[maybe_unused]] const ssize_t w = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// The real boxes, but for the folder dialog; unless running, a progress
// that stops after the first file. The summary box, or with running the
// progress box, tells the parent it is up.
class SummaryPrompts : public QtPrompts {
public:
    std::optional<QString> chooseFolder(QWidget*, const QString&) override { return folder; }
    std::unique_ptr<ProgressBox> progress(QWidget* parent, const QString& caption, const QString& cancel) override {
        class Box : public ProgressBox {
        public:
            explicit Box(std::unique_ptr<ProgressBox> real) : real_(std::move(real)) {}
            bool update(std::size_t done, std::size_t total, const QString& text) override {
                // Without a real box the run goes on at zero files done and is told to stop from
                // the first one on, which leads quickly to the summary.
                if (!real_) return done < 1;
                // Waits until a file is done, so the parent's signal arrives with the extraction
                // truly under way.
                if (done > 0) tell("R");
                return real_->update(done, total, text);
            }

        private:
            std::unique_ptr<ProgressBox> real_;
        };
        return std::make_unique<Box>(running ? QtPrompts::progress(parent, caption, cancel) : nullptr);
    }
    void message(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon,
                 const QString& informative) override {
        // The timer cannot fire until the box's own event loop runs. Telling the parent directly
        // would let the signal come before the box is up.
        QTimer::singleShot(0, [] { tell("B"); });
        QtPrompts::message(parent, caption, text, icon, informative);
    }
    int runModal(QWidget& window) override {
        // The same for a summary shown in the information window.
        QTimer::singleShot(0, [] { tell("B"); });
        return QtPrompts::runModal(window);
    }
    QString folder;
    bool running = false;
};

// Starts this program's test named filter as a child with mode; waits for
// its first byte, sends SIGTERM, and gives the child's status within a
// second of the signal, or nothing when it is still running.
struct Child {
    pid_t pid = -1;
    std::string said;
    std::string dir;  // what the child writes, removed with the Child
    // Every Child removes its folder, so a copy that died early would take the folder from under
    // the running process.
    ~Child() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};
Child startChild(const char* filter, const std::string& mode) {
    const std::string dir = makeTempDir("ondrel-gui-signal");
    int ready[2];
    // Not fatal, because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(::pipe(ready), 0);
    // The new process replaces itself with a fresh run of this program instead of going on with a
    // copy of the parent's Qt state. The pipe's write end stays open across that, and its number
    // travels in the environment.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::setenv(kChildFd, std::to_string(ready[1]).c_str(), 1);
        ::setenv(kChildMode, mode.c_str(), 1);
        ::setenv(kChildDir, dir.c_str(), 1);
        const std::string arg = std::string("--gtest_filter=") + filter;
        ::execl("/proc/self/exe", "ondrel_gui_tests", arg.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    std::string said;
    pollfd p{ready[0], POLLIN, 0};
    // Waits up to a minute for the child. Should it exit without a word, the pipe closes and poll
    // returns as well; read then gives nothing and said stays empty, which the tests reject. This
    // works because the parent has closed its own write end.
    if (::poll(&p, 1, 60 * 1000) == 1) {
        char buffer[4096];
        const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
        if (got > 0) said.assign(buffer, static_cast<std::size_t>(got));
    }
    ::close(ready[0]);
    return Child{pid, said, dir};  // made in place: its folder goes once
}
std::optional<int> endChild(const Child& child) {
    ::kill(child.pid, SIGTERM);
    int status = 0;
    // A hundred looks 10 ms apart give the child about a second. After that it is killed and
    // waited for, so it does not outlive the test, and the empty result reports the timeout.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(child.pid, &status, WNOHANG) == child.pid) return status;
        ::usleep(10 * 1000);
    }
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, &status, 0);
    return std::nullopt;
}

}  // namespace

// The far side of the tests below; runs only as their child.
TEST(AtScaleChild, RunsUntilTheSignal) {
    const char* mode = std::getenv(kChildMode);
    // In an ordinary run of the suite the variable is not set and the test is skipped.
    if (mode == nullptr) GTEST_SKIP() << "runs only as the child of the AtScaleSignal tests";
    ExplorerWindows windows = CreateExplorerWindows();
    TForm1& form = *windows.Form1;
    // Must come before anything tells the parent, since the signal may follow at once. By default
    // SIGTERM kills a process, and the parent would then not see a normal exit with status 0.
    CloseOnTermination(form);
    form.show();
    const std::string dir = std::getenv(kChildDir);
    ImageBuilder b;
    const bool running = std::string(mode) == "running";
    for (int i = 0; i < (running ? 400 : 3); ++i) b.addFile(b.root(), "f" + std::to_string(i), "x");
    // With "report", the summary goes to the information window: a file's
    // chain starts beyond the container.
    const auto lost = b.addFile(b.root(), "lost", "x");
    Bytes image = b.build();
    if (std::string(mode) == "report") setWord(image, b.entryOffset(lost) + 58, 60000);
    // Running, a file takes 5 ms or more: the run lasts seconds.
    auto source = std::make_unique<TroubledSource>(image);
    if (running) source->delay = std::chrono::milliseconds(5);
    auto* root = new TQlwaTreeItem(form.tree(), std::make_unique<TQlwaTreeViewNodeObject>(std::move(source)));
    root->setText(0, "c.win");
    new QTreeWidgetItem(root);
    // Lists the container now, so that child(0) in the drag branch is a real file and not the
    // empty placeholder.
    form.ExpandNode(root);
    SummaryPrompts prompts;
    prompts.folder = QString::fromStdString(dir + "/out");
    prompts.running = running;
    PromptsScope scope(prompts);
    if (running || std::string(mode) == "summary" || std::string(mode) == "report") {
        form.tree()->setCurrentItem(root);
        // Posted so that the command starts inside exec(), as it would from a user's click, with
        // the main event loop running beneath the command's own boxes.
        QTimer::singleShot(0, &form, [&] { form.findChild<QAction*>("mnuExtractFolder")->trigger(); });
        QApplication::exec();
    } else {
        // A drag's files are out; then a listing that never ends.
        const std::unique_ptr<QMimeData> mime =
            form.findChild<TQlwaTreeView*>("TreeView1")->dragMimeData({root->child(0)});
        const QString file = mime->urls().value(0).toLocalFile();
        const QString folder = QFileInfo(file).dir().absolutePath();  // .../N
        // Sends the folder one level above the numbered one that holds the file. The parent checks
        // that it exists now and is gone after the signal.
        tell(QFileInfo(folder).absolutePath().toStdString());
        if (std::string(mode) == "drag-loop") {
            QApplication::exec();
        } else {
            // No event loop runs in this mode, so the drag's folder has to be removed on
            // termination without one. pause() returns after a handled signal, and the loop goes
            // back to waiting, so the test itself does not end the process.
            const LongListing busy;
            for (;;) ::pause();
        }
    }
}

// The signal comes with the summary in a message box or in the
// information window, or while the extraction runs (which then stops, and
// shows no summary).
TEST(AtScaleSignal, SigtermWithASummaryBoxOpenExits) {
    for (const char* mode : {"summary", "report", "running"}) {
        SCOPED_TRACE(mode);
        const Child child = startChild("AtScaleChild.RunsUntilTheSignal", mode);
        // Shows which point the child reached: "R" from the progress box, "B" from a summary
        // window.
        ASSERT_EQ(child.said, std::string(mode) == "running" ? "R" : "B");
        ::usleep(100 * 1000);  // the box is up and its loop runs
        const std::optional<int> status = endChild(child);
        ASSERT_TRUE(status) << "SIGTERM left the explorer running under its summary box";
        // Asks for a normal exit with status 0; a child killed by the signal would fail here.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    }
}

TEST(AtScaleSignal, ADragLeavesNoFolderBehindWhateverEndsTheProgram) {
    for (const char* mode : {"drag-loop", "drag-listing"}) {
        SCOPED_TRACE(mode);
        const Child child = startChild("AtScaleChild.RunsUntilTheSignal", mode);
        ASSERT_FALSE(child.said.empty());
        // Without this check, the one after the signal would also pass if the folder had never
        // been made.
        EXPECT_TRUE(fs::is_directory(child.said));
        ::usleep(100 * 1000);
        // Asks only that the child ended within the second, not how; what counts is the folder.
        ASSERT_TRUE(endChild(child));
        EXPECT_FALSE(fs::exists(child.said)) << child.said;
    }
}

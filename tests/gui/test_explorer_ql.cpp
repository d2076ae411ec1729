// The explorer's QL character set (tree captions, reports, the viewer's
// views), the integrity check shown in the information window, and the
// viewer's Save as HTML, driven through the menus with dialogs answered by
// fakes. The check and the page are held against ondrel-cli's output.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

#include "browser/application.h"
#include "browser/charset_choice.h"
#include "browser/infoform.h"
#include "browser/mainform.h"
#include "browser/messages.h"
#include "tests/gui/explorer_fixture.h"
#include "tests/gui/fake_prompts.h"
#include "tests/support/cli_run.h"
#include "tests/support/demo_image.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;
using namespace std::literals;

namespace {

// QL bytes: 0x83 é, 0x88 ç, 0x98 ô, 0x60 £. As Windows-1252 they read ƒ, ˆ,
// ˜ and the grave accent.
struct QlTree {
    ImageBuilder builder{Geometry{.mediumName = "D\x83p\x98t"}};
    ImageBuilder::Node text = 0, notes = 0, doc = 0;
    Bytes image;

    QlTree() {
        text = builder.addFile(builder.root(), "caf\x83_txt", "Gar\x88on \x60 5");
        notes = builder.addDir(builder.root(), "not\x83s");
        builder.addFile(notes, "not\x83s_a", "a");
        doc = builder.addFile(builder.root(),
                              FileSpec{.name = "r\x83sum\x83_doc", .data = quillDocument("Cher J\x83r\x98me,\0Fin"sv)});
        image = builder.build();
    }
};

class Explorer : public ExplorerTest {
protected:
    std::string write(const Bytes& image) { return writeFile(dir + "/c.win", image); }
    QTreeWidgetItem* open(const std::string& path) { return openPath(QString::fromStdString(path)); }
    // What the viewer shows of node after choosing the view item (nothing
    // for the first view); its caption goes to title.
    QString viewed(QTreeWidgetItem* node, const char* item = nullptr, QString* title = nullptr) {
        QString shown;
        fake.onModal = [&](QWidget& viewer) {
            if (item != nullptr) viewer.findChild<QAction*>(item)->trigger();
            shown = viewer.findChild<QTextEdit*>("RichEdit1")->toPlainText();
            if (title != nullptr) *title = viewer.windowTitle();
        };
        tree()->setCurrentItem(node);
        action("mnuTvView")->trigger();
        fake.onModal = nullptr;
        return shown;
    }
    static QTreeWidgetItem* child(QTreeWidgetItem* parent, int i) { return parent->child(i); }
    static QStringList lines(const std::string& text) {
        QStringList out = QString::fromStdString(text).split(QLatin1Char('\n'));
        if (!out.isEmpty() && out.back().isEmpty()) out.pop_back();
        return out;
    }
};

TEST_F(Explorer, QlCharacterSetShowsNamesAndTextsAndSwitchesBack) {
    QlTree t;
    QTreeWidgetItem* root = open(write(t.image));
    tree()->expandItem(root);
    const QString path = root->text(0);

    struct State {
        const char* what;
        Charset charset;
        QString file, directory, mediumName, title, text, hexCharacters, quill;
    };
    const State states[] = {
        {"Windows-1252 at start", Charset::Windows1252, "caf\u0192_txt", "not\u0192s", "Name: D\u0192p\u02DCt",
         "caf\u0192_txt   [bare text format]", "Gar\u02C6on ` 5", "\tGar.on ` 5      ", "Cher J\u0192r\u02DCme,"},
        // Codes 32 to 126 stay themselves in the hex view's character field.
        {"QL set", Charset::Ql, "caf\u00E9_txt", "not\u00E9s", "Name: D\u00E9p\u00F4t",
         "caf\u00E9_txt   [bare text format]", "Gar\u00E7on \u00A3 5", "\tGar\u00E7on ` 5      ",
         "Cher J\u00E9r\u00F4me,"},
        {"Windows-1252 again", Charset::Windows1252, "caf\u0192_txt", "not\u0192s", "Name: D\u0192p\u02DCt",
         "caf\u0192_txt   [bare text format]", "Gar\u02C6on ` 5", "\tGar.on ` 5      ", "Cher J\u0192r\u02DCme,"},
    };
    bool first = true;
    for (const State& s : states) {
        SCOPED_TRACE(s.what);
        if (!first) action("mnuLangQlCharset")->trigger();
        first = false;
        EXPECT_EQ(CurrentCharset, s.charset);
        QMenu* lang = menu("menuLang");
        lang->popup(QPoint(0, 0));
        EXPECT_EQ(action("mnuLangQlCharset")->isChecked(), s.charset == Charset::Ql);
        EXPECT_TRUE(action("mnuLangEnglish")->isChecked());
        lang->hide();

        EXPECT_EQ(root->text(0), path);
        EXPECT_EQ(child(root, 0)->text(0), s.file);
        EXPECT_EQ(child(root, 1)->text(0), s.directory);
        tree()->setCurrentItem(root);
        action("mnuTvInfo")->trigger();
        EXPECT_EQ(memoLines().value(6), s.mediumName);

        QString title;
        EXPECT_EQ(viewed(child(root, 0), nullptr, &title), s.text);
        EXPECT_EQ(title, s.title);
        const QString hex = viewed(child(root, 0), "mnuViewAsHex");
        EXPECT_TRUE(hex.startsWith("4761 7288 6F6E 2060 2035")) << hex.toStdString();
        EXPECT_TRUE(hex.contains(s.hexCharacters)) << hex.toStdString();
        EXPECT_TRUE(viewed(child(root, 2)).startsWith(s.quill)) << viewed(child(root, 2)).toStdString();

        // A directory listed now takes the set in force, and follows later switches.
        if (s.charset == Charset::Ql) tree()->expandItem(child(root, 1));
        if (child(root, 1)->isExpanded()) {
            EXPECT_EQ(child(child(root, 1), 0)->text(0), s.directory + "_a");
        }
    }
    EXPECT_TRUE(child(root, 1)->isExpanded());
    EXPECT_TRUE(fake.boxes.empty());

    EXPECT_EQ(action("mnuLangQlCharset")->text(), "QL character set");
    action("mnuLangFrancais")->trigger();
    EXPECT_EQ(action("mnuLangQlCharset")->text(), QString::fromUtf8("Jeu de caractères QL"));
    EXPECT_EQ(CurrentCharset, Charset::Windows1252);  // the language leaves the set alone
}

TEST_F(Explorer, CheckShowsTheFindingsOfTheCommandLineInMemo1) {
    // A sound container, and one whose file "café" has a chain that loops.
    QlTree sound;
    ImageBuilder b;
    const auto looped = b.addFile(b.root(), FileSpec{.name = "caf\x83", .data = Bytes(1500, 'x')});
    b.addFile(b.root(), "fine", "ok");
    Bytes damaged = b.build();
    setMapEntry(damaged, b.chain(looped)[1], b.chain(looped)[0]);

    struct Case {
        const char* what;
        Bytes image;
        Charset charset;
        int status;  // ondrel-cli check's
    };
    const Case cases[] = {
        {"sound", sound.image, Charset::Windows1252, 0},
        {"damaged", damaged, Charset::Windows1252, 1},
        {"damaged, QL set", damaged, Charset::Ql, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write(c.image);
        QTreeWidgetItem* root = open(path);
        if (CurrentCharset != c.charset) action("mnuLangQlCharset")->trigger();
        tree()->setCurrentItem(root);
        fake.modalRuns.clear();
        QString caption;
        fake.onModal = [&](QWidget& window) { caption = window.windowTitle(); };
        action("mnuTvRootCheck")->trigger();
        fake.onModal = nullptr;
        EXPECT_EQ(fake.modalRuns, std::vector<QString>{"FormInfo"});
        EXPECT_EQ(caption, "QXL.WIN file check");
        // The reports find the caption they left.
        EXPECT_EQ(windows.FormInfo->windowTitle(), "File/directory information");

        const CliResult cli = runCli({"check", "--charset", std::string(CharsetName(c.charset)), path});
        EXPECT_EQ(cli.status, c.status);
        EXPECT_EQ(memoLines(), lines(cli.out));
        EXPECT_EQ(memoLines().size() > 1, c.status != 0);
        EXPECT_EQ(memoLines().back().startsWith("sound:"), c.status == 0);
        if (c.charset == Charset::Ql) {
            EXPECT_TRUE(memoLines().front().startsWith(QString::fromUtf8("error: café:")))
                << memoLines().front().toStdString();
        }
        tree()->setCurrentItem(root);
        action("mnuCloseQWLA")->trigger();
    }

    // In French, the lines of check --lang fr.
    const std::string damagedPath = write(damaged);
    QTreeWidgetItem* damagedRoot = open(damagedPath);
    action("mnuLangFrancais")->trigger();
    tree()->setCurrentItem(damagedRoot);
    action("mnuTvRootCheck")->trigger();
    const QStringList french = memoLines();
    EXPECT_EQ(
        french,
        lines(
            runCli({"check", "--lang", "fr", "--charset", std::string(CharsetName(CurrentCharset)), damagedPath}).out));
    EXPECT_TRUE(french.front().startsWith(QString::fromUtf8("erreur : café :"))) << french.front().toStdString();
    EXPECT_TRUE(french.back().startsWith("pas sain : 1 erreur")) << french.back().toStdString();
    // Wide enough for 100 characters, the longer lines wrapped; the
    // information report keeps the window's own size.
    auto* memo = windows.FormInfo->findChild<QPlainTextEdit*>("Memo1");
    const int screenWidth = windows.FormInfo->screen()->availableGeometry().width();
    EXPECT_GE(windows.FormInfo->width(), std::min(memo->fontMetrics().averageCharWidth() * 100, screenWidth));
    EXPECT_LE(windows.FormInfo->width(), screenWidth);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    action("mnuTvInfo")->trigger();
    EXPECT_EQ(windows.FormInfo->size(), QSize(378, 279));
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    action("mnuCloseQWLA")->trigger();

    // The File menu's item; a caption of its own in French; nothing for a file node.
    QTreeWidgetItem* root = open(write(sound.image));
    action("mnuLangFrancais")->trigger();
    tree()->setCurrentItem(root);
    QString caption;
    fake.onModal = [&](QWidget& window) { caption = window.windowTitle(); };
    action("mnuCheckQWLA")->trigger();
    fake.onModal = nullptr;
    EXPECT_EQ(caption, QString::fromUtf8("Vérification du fichier QXL.WIN"));
    EXPECT_EQ(action("mnuCheckQWLA")->text(), QString::fromUtf8("Vérifier le fichier QXL.WIN"));
    EXPECT_EQ(action("mnuTvRootCheck")->text(), action("mnuCheckQWLA")->text());
    tree()->expandItem(root);
    tree()->setCurrentItem(child(root, 0));
    fake.modalRuns.clear();
    action("mnuCheckQWLA")->trigger();
    EXPECT_TRUE(fake.modalRuns.empty());
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(Explorer, SaveAsHtmlWritesTheCommandLinesPage) {
    QlTree t;
    const std::string image = write(t.image);
    QTreeWidgetItem* root = open(image);
    tree()->expandItem(root);

    // Through the viewer's File menu, as the user saves it.
    struct Seen {
        bool visible = false;
        QString caption;
    };
    auto saveFromViewer = [&](QTreeWidgetItem* node, const QString& answer) {
        Seen seen;
        fake.onModal = [&](QWidget& viewer) {
            viewer.findChild<QMenu*>("menuFile")->aboutToShow();
            QAction* save = viewer.findChild<QAction*>("mnuSaveHtml");
            seen = {save->isVisible(), save->text()};
            if (!seen.visible) return;
            fake.saveAnswers = {answer};
            save->trigger();
        };
        tree()->setCurrentItem(node);
        action("mnuTvView")->trigger();
        fake.onModal = nullptr;
        return seen;
    };

    const std::string page = dir + "/page.html";
    const Seen shown = saveFromViewer(child(root, 2), QString::fromStdString(page));
    EXPECT_TRUE(shown.visible);
    EXPECT_EQ(shown.caption, "Save as HTML...");
    EXPECT_EQ(fake.saveProposals, std::vector<QString>{QString::fromUtf8("r\u0192sum\u0192_doc.html")});
    const CliResult cli = runCli({"quill", "--to", "html", image, "r\x83sum\x83_doc"});
    ASSERT_EQ(cli.status, 0) << cli.err;
    const Bytes written = readFile(page);
    EXPECT_EQ(std::string(written.begin(), written.end()), cli.out);
    // Documents come from the QL: the page reads them in its set even while
    // the explorer shows Windows-1252.
    EXPECT_NE(cli.out.find("<title>r\u00E9sum\u00E9_doc</title>"), std::string::npos);
    EXPECT_NE(cli.out.find("Cher J\u00E9r\u00F4me,"), std::string::npos);

    // Another target folder that does not exist: message 13 and the path.
    fake.boxes.clear();
    saveFromViewer(child(root, 2), "/nonexistent/dir/page.html");
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "Unable to write this file: /nonexistent/dir/page.html.");

    // A cancelled dialog writes nothing; a file that is not a document has no such item.
    std::filesystem::remove(page);
    saveFromViewer(child(root, 2), QString());
    EXPECT_FALSE(std::filesystem::exists(page));
    EXPECT_FALSE(saveFromViewer(child(root, 0), QString::fromStdString(page)).visible);

    LanguageScope french(kFrench);
    EXPECT_EQ(saveFromViewer(child(root, 2), QString()).caption, QString::fromUtf8("Enregistrer en HTML..."));
    EXPECT_EQ(fake.boxes.size(), 1u);
}

}  // namespace

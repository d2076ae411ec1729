// The real file dialogs, run modally and answered from a timer: the folder
// they start in, kept between runs in the settings, the save dialog's refusal
// of a folder that does not exist, and the toolkit's French.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "browser/messages.h"
#include "browser/prompts.h"
#include "tests/gui/fake_prompts.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// Each test gives whenShown an action, then makes the blocking call on a QtPrompts, whose event
// loop runs that action on the real dialog. Message boxes go to the fake instead, so they neither
// block nor need a click. Members are built in order: settings needs dir, and scope needs fake.
class FileDialogs : public ::testing::Test {
protected:
    // The toolkit language outlives a test, so it is put back here even when a failed assertion
    // left early. The error_code overload keeps remove_all from reporting a file system error by
    // throwing out of a destructor.
    ~FileDialogs() override {
        ApplyToolkitLanguage(kEnglish);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // Runs act on the file dialog once it is up, from the event loop; a
    // dialog that act leaves open is cancelled.
    static void whenShown(std::function<void(QFileDialog&)> act) {
        // Must be called before the dialog opens, since opening it blocks the caller. The timer
        // lives on the heap because this function returns long before the dialog is up.
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            // Stopped before act runs: act may spin the event loop itself, as qWait does, and
            // another tick would then enter act a second time. deleteLater is used because the
            // timer is still emitting its signal.
            poll->stop();
            poll->deleteLater();
            act(*dialog);
            if (dialog->isVisible()) dialog->reject();
        });
        poll->start();
    }

    std::string dir = makeTempDir("ondrel-dialogs");
    QString settings = QString::fromStdString(dir + "/settings.ini");
    FakePrompts fake;  // for the boxes the dialogs show
    PromptsScope scope{fake};
    LanguageScope english{kEnglish};
};

}  // namespace

TEST_F(FileDialogs, StartInTheLastFolderUsedAcrossRuns) {
    const std::string folder = dir + "/containers";
    std::filesystem::create_directory(folder);
    const QString image = QString::fromStdString(writeFile(folder + "/one.win", Bytes(64, 0)));
    QString startedIn;
    int nameColumn = 0;
    {
        // The inner block ends the first run before the second is built, so the folder can only
        // pass from one to the other through the settings file.
        QtPrompts firstRun(settings);
        whenShown([&](QFileDialog& dialog) {
            startedIn = dialog.directory().absolutePath();
            if (auto* view = dialog.findChild<QTreeView*>("treeView")) nameColumn = view->header()->sectionSize(0);
            dialog.findChild<QLineEdit*>("fileNameEdit")->setText(image);  // typed
            // accept is protected in QFileDialog but public in QDialog; the call is virtual, so
            // the cast still reaches the file dialog's own checks.
            static_cast<QDialog&>(dialog).accept();                        // OK, as the button gives it
        });
        EXPECT_EQ(firstRun.openFile(nullptr), image);
    }
    // The settings file did not exist yet, so there was no last folder to start in.
    EXPECT_EQ(startedIn, QDir::homePath());
    EXPECT_GE(nameColumn, 250);

    QtPrompts secondRun(settings);
    EXPECT_EQ(secondRun.startFolder(), QString::fromStdString(folder));
    // This action only looks, so whenShown rejects the dialog and saveFile returns nullopt.
    whenShown([&](QFileDialog& dialog) { startedIn = dialog.directory().absolutePath(); });
    EXPECT_EQ(secondRun.saveFile(nullptr, "letter_txt"), std::nullopt);
    EXPECT_EQ(startedIn, QString::fromStdString(folder));

    // A folder that has gone since: the home folder again.
    std::filesystem::remove_all(folder);
    // Asked of the same object that gave the folder above, so its existence has to be checked at
    // each call and not once at construction.
    EXPECT_EQ(secondRun.startFolder(), QDir::homePath());
}

TEST_F(FileDialogs, SaveRefusesAFolderThatDoesNotExist) {
    QtPrompts real(settings);
    const QString missing = QString::fromStdString(dir + "/missing/letter_txt");
    const QString good = QString::fromStdString(dir + "/letter_txt");
    bool stayedOpen = false;
    whenShown([&](QFileDialog& dialog) {
        // The paths typed into the name box, then OK.
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        name->setText(missing);
        static_cast<QDialog&>(dialog).accept();
        // Read between the two accepts: the first must leave the dialog up for the second to end
        // it with the good path.
        stayedOpen = dialog.isVisible();
        name->setText(good);
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(real.saveFile(nullptr, "letter_txt"), good);
    EXPECT_TRUE(stayedOpen);
    // Exactly one box: the refused path raises it and the accepted one adds none.
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, QString::fromStdString("The folder " + dir + "/missing does not exist."));
    EXPECT_EQ(fake.boxes[0].icon, MessageIcon::Exclamation);
}

TEST_F(FileDialogs, SpeakFrenchWhileFrenchIsInForce) {
    QtPrompts real(settings);
    // The dialog is left open by the action and so cancelled; texts is filled by the time openFile
    // returns, which makes capturing it by reference sound.
    const auto buttons = [&] {
        QStringList texts;
        whenShown([&](QFileDialog& dialog) {
            for (QAbstractButton* b : dialog.findChild<QDialogButtonBox*>()->buttons()) texts << b->text();
        });
        real.openFile(nullptr);
        return texts;
    };
    {
        // The scope covers the program's own messages, while ApplyToolkitLanguage covers the
        // toolkit's texts; the test sets both.
        LanguageScope french(kFrench);
        ApplyToolkitLanguage(kFrench);
        EXPECT_EQ(buttons(), (QStringList{"&Ouvrir", "Annuler"}));
    }
    ApplyToolkitLanguage(kEnglish);
    EXPECT_EQ(buttons(), (QStringList{"&Open", "Cancel"}));
}

// Sizes and dates follow the language in force, not the system's locale.
TEST_F(FileDialogs, WriteSizesAndDatesInTheLanguageInForce) {
    // 1536 bytes is 1.5 times 1024, so the size is shown with a decimal separator, which differs
    // between the two languages.
    const QString file = QString::fromStdString(writeFile(dir + "/f.win", Bytes(1536, 0)));
    // The temporary QSettings writes its value out when destroyed at the end of this statement,
    // before QtPrompts is built on the same file. The dialog then starts in dir, where f.win is
    // listed.
    QSettings(settings, QSettings::IniFormat).setValue("dialogs/lastFolder", QString::fromStdString(dir));
    QtPrompts real(settings);
    const auto columns = [&] {
        QStringList texts;
        whenShown([&](QFileDialog& dialog) {
            auto* view = dialog.findChild<QTreeView*>("treeView");
            // A failed ASSERT returns from this lambda only; the dialog is then cancelled and
            // columns returns an empty list.
            ASSERT_NE(view, nullptr);
            // The folder is read in the background: its rows come in a moment.
            for (int wait = 0; wait < 300 && texts.isEmpty(); ++wait) {
                // qWait keeps events flowing so the rows can arrive. With 300 rounds of 10 ms the
                // wait is about 3 seconds at most, and it ends once the row is found.
                QTest::qWait(10);
                const QAbstractItemModel* model = view->model();
                for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                    const QModelIndex name = model->index(row, 0, view->rootIndex());
                    if (name.data().toString() != "f.win") continue;
                    // In the file system model column 1 is the size and column 3 the modification
                    // date.
                    texts << model->index(row, 1, view->rootIndex()).data().toString()
                          << model->index(row, 3, view->rootIndex()).data().toString();
                }
            }
        });
        real.openFile(nullptr);
        return texts;
    };
    const QDateTime modified = QFileInfo(file).lastModified();
    {
        LanguageScope french(kFrench);
        ApplyToolkitLanguage(kFrench);
        const QLocale locale(QLocale::French, QLocale::France);
        EXPECT_EQ(columns(),
                  (QStringList{locale.formattedDataSize(1536), locale.toString(modified, QLocale::ShortFormat)}));
        // Guards the comparison above: if French wrote the size without a comma, a match would not
        // tell the languages apart.
        EXPECT_TRUE(locale.formattedDataSize(1536).contains(QLatin1Char(',')));
    }
    ApplyToolkitLanguage(kEnglish);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(columns(), (QStringList{us.formattedDataSize(1536), us.toString(modified, QLocale::ShortFormat)}));
}

// The top level: errors escaping an event handler or a command are shown in
// one box and the program carries on; containers dropped on the window open.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

#include "browser/application.h"
#include "browser/error_context.h"
#include "browser/mainform.h"
#include "container/error.h"
#include "tests/gui/fake_prompts.h"
#include "tests/support/cli_run.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// Raises its text from every event it is given.
class Raiser : public QObject {
public:
    // Goes into the exception as it stands, so the full stop expected in the box has to come from
    // the code that shows it.
    std::string text;
    // Picks which of two exception types leaves event(), the program's own QlwaError or a plain
    // std::runtime_error, so that the handler is tried on both.
    bool raiseSystemError = true;
    int handled = 0;

protected:
    // Counts before it throws, so handled proves that the event arrived even though the call never
    // returns normally.
    bool event(QEvent*) override {
        ++handled;
        if (raiseSystemError) throw QlwaError(text);
        throw std::runtime_error(text);
    }
};

}  // namespace

TEST(TopLevel, ShowsEachEscapingErrorWithAFullStopAndCarriesOn) {
    FakePrompts fake;
    PromptsScope scope(fake);
    Raiser raiser;
    QEvent event(QEvent::User);
    raiser.text = "cluster index too big";
    // The throw must be caught between event() and this call. If it came through, the test would
    // end here; since it is caught, the event simply counts as not handled.
    EXPECT_FALSE(QApplication::sendEvent(&raiser, &event));
    raiser.raiseSystemError = false;
    raiser.text = "std::bad_alloc";
    QApplication::sendEvent(&raiser, &event);
    // A text that ends its sentence itself gets no second mark.
    for (const char* text :
         {"Unable to open file", "Not a QXL.WIN-formatted file !", "la version actuelle.", "Really?"}) {
        RunCommand([text] { throw QlwaError(text); });
    }
    // A command that throws nothing must add no box. Two events and four throwing commands make
    // the six boxes expected below.
    RunCommand([] {});

    EXPECT_EQ(raiser.handled, 2);
    const char* texts[] = {"cluster index too big.",         "std::bad_alloc.",      "Unable to open file.",
                           "Not a QXL.WIN-formatted file !", "la version actuelle.", "Really?"};
    // Fatal on a mismatch, because the loop below indexes boxes by the length of texts.
    ASSERT_EQ(fake.boxes.size(), std::size(texts));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(fake.boxes[i].text, texts[i]);
        EXPECT_EQ(fake.boxes[i].caption, "Ondrel Explorer");
        EXPECT_EQ(fake.boxes[i].icon, MessageIcon::Stop);
        EXPECT_TRUE(fake.boxes[i].informative.isEmpty());
    }
}

TEST(TopLevel, AnErrorTakesTheContextOfTheInnermostScopeItLeaves) {
    FakePrompts fake;
    PromptsScope scope(fake);
    RunCommand([] {
        // Unwinding destroys inner before outer. The box must keep what inner gave, the container
        // and the path within it on two lines, and not let outer replace it with the container
        // alone.
        const ErrorContextScope outer({"/c/one.win", {}});
        const ErrorContextScope inner({"/c/one.win", "docs/docs_letter"});
        throw QlwaError("cluster index too big");
    });
    // An error handled inside a command leaves nothing to a later one.
    RunCommand([] {
        try {
            const ErrorContextScope handled({"/c/two.win", {}});
            throw QlwaError("ignored");
        } catch (const QlwaError&) {}
    });
    // Follows a command that swallowed its error. If the context of that error had lingered, this
    // box would name /c/two.win.
    RunCommand([] { throw QlwaError("no context"); });
    // Shown while a scope is open (from a window the command runs modally).
    RunCommand([] {
        // Nothing is thrown here, so the context must come from the scope still open and not from
        // unwinding.
        const ErrorContextScope open({"/c/three.win", "f"});
        ShowError("shown inside");
    });
    ASSERT_EQ(fake.boxes.size(), 3u);
    EXPECT_EQ(fake.boxes[0].informative, "/c/one.win\ndocs/docs_letter");
    EXPECT_EQ(fake.boxes[1].informative, "");
    EXPECT_EQ(fake.boxes[2].informative, "/c/three.win\nf");
}

TEST(TopLevel, ContainersDroppedOnTheWindowOpenEachInTurn) {
    FakePrompts fake;
    PromptsScope scope(fake);
    ExplorerWindows windows = CreateExplorerWindows();
    TForm1& form = *windows.Form1;
    const TempImage temp(ImageBuilder().build());  // its folder is removed afterwards
    const QString good = QString::fromStdString(temp.path());
    // A hundred zero bytes do not make a container, so opening this file must fail with the format
    // error.
    const QString bad = QString::fromStdString(writeFile(temp.file("bad.win"), Bytes(100, 0)));

    QMimeData remote;
    // The URL is not a local file, so the window must refuse the drag as it enters.
    remote.setUrls({QUrl("https://example.org/a.win")});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &remote, Qt::LeftButton, {});
    QApplication::sendEvent(&form, &refused);
    EXPECT_FALSE(refused.isAccepted());

    QMimeData files;
    // The bad file stands between two good ones to show that its error does not stop the rest.
    // Naming the same good file twice must give two nodes, not one.
    files.setUrls({QUrl::fromLocalFile(good), QUrl::fromLocalFile(bad), QUrl::fromLocalFile(good)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(&form, &drop);

    ASSERT_EQ(form.tree()->topLevelItemCount(), 2);
    EXPECT_EQ(form.tree()->topLevelItem(0)->text(0), good);
    EXPECT_EQ(form.tree()->topLevelItem(1)->text(0), good);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "Not a QXL.WIN-formatted file !");
    EXPECT_EQ(fake.boxes[0].informative, bad);
}

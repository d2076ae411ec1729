// The extraction options dialog driven through its widgets: the radio
// buttons and the height that follows the Q-emuLator panel, the extension
// box's key filter, OK's extension rule, Cancel's snapshot, the debug popup
// items and the captions of each activation.
#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include "browser/messages.h"
#include "container/error.h"
#include "extraction/extract.h"
#include "tests/gui/fake_prompts.h"
#include "tests/support/language_scope.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// Clicks and types into the extraction dialog without running its modal loop, then reads back its
// options, extension, geometry and result. A single dialog object serves a whole test, so accepted
// options carry over from one opening to the next. Each opening takes the captions and the
// snapshot that Cancel returns to; the dialog has to be closed or hidden before it is opened
// again. Message boxes and beeps go to the fake prompts, where the tests count them.
class ExtractDialog : public ::testing::Test {
protected:
    ExtractDialog() : scope_(prompts_) {}

    template <typename T>
    T* widget(const char* name) {
        // The search goes through all levels, so widgets inside the panels are found from the
        // dialog itself.
        T* w = dialog_.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QRadioButton* radio(const char* name) { return widget<QRadioButton>(name); }
    QLineEdit* edit() { return widget<QLineEdit>("editQEmulExt"); }
    // Qt calls a widget visible only when its parents are too, so the answer means something only
    // while the dialog is open.
    bool qemulPanelShown() { return widget<QFrame>("panelQEmulatorSpecific")->isVisible(); }
    QAction* debugItem(const char* name) {
        QAction* a = widget<QMenu>("PopupMenu1")->findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // Shows the dialog without a modal loop: the activation takes place.
    void open() {
        dialog_.show();
        ASSERT_TRUE(dialog_.isVisible());
    }

    // The order of these members matters: the prompts exist before the scope that takes them, and
    // the scope is in place before the dialog is built and until after it is destroyed.
    FakePrompts prompts_;
    PromptsScope scope_;
    TformExtract dialog_;
    // Set after the dialog is built, which is early enough because the captions are taken at each
    // activation.
    LanguageScope english_{kEnglish};
};

TEST_F(ExtractDialog, StartsWithTheBareExportAndItsLayout) {
    open();
    EXPECT_EQ(dialog_.Options().Value(), 1);
    EXPECT_EQ(dialog_.QEmulExtension(), "QEM");
    EXPECT_TRUE(radio("chkSimple")->isChecked());
    EXPECT_FALSE(qemulPanelShown());
    EXPECT_EQ(dialog_.width(), 386);
    // 121 for the output panel plus 41 for the button panel; the hidden Q-emuLator panel takes no
    // room.
    EXPECT_EQ(dialog_.height(), 162);
    EXPECT_EQ(widget<QFrame>("panelOutputFiles")->geometry(), QRect(0, 0, 386, 121));
    EXPECT_EQ(widget<QFrame>("panelOK")->geometry(), QRect(0, 121, 386, 41));
    EXPECT_EQ(radio("chkQEmul")->geometry(), QRect(16, 64, 305, 17));
    EXPECT_EQ(widget<QPushButton>("btnCancel")->geometry(), QRect(208, 8, 75, 25));
    // Each tag is the options value its button sets. The values add up flags: 1 for the bare
    // export, 2 for QLay and 4 for Q-emuLator, so 3 is 1 + 2 and 7 is all of them.
    for (const auto& [name, tag] : {std::pair{"chkSimple", 1}, {"chkQLay", 3}, {"chkQEmul", 4}, {"chkQLayAndQEmul", 7}})
        EXPECT_EQ(radio(name)->property("Tag").toInt(), tag) << name;
    // Five wide characters fit in the extension box; widened, the dialog keeps
    // its buttons in the middle.
    QLineEdit* box = edit();
    box->setText("WWWWW");
    // The text has to fit with 4 pixels to spare, and the label must start beyond the box,
    // whatever font the platform supplies.
    EXPECT_LE(box->fontMetrics().horizontalAdvance("WWWWW"), box->contentsRect().width() - 4);
    EXPECT_GE(widget<QLabel>("labelQemulSpecificExt")->x(), box->geometry().right());
    dialog_.resize(586, dialog_.height());
    const QRect ok = widget<QPushButton>("btnOK")->geometry();
    const QRect cancel = widget<QPushButton>("btnCancel")->geometry();
    // 200 pixels wider: the pair moves by 100 from its 80 and 208.
    EXPECT_EQ(ok.left(), 180);
    EXPECT_EQ(cancel.left(), 308);
}

TEST_F(ExtractDialog, RadioButtonsSetTheOptionsAndTheHeightFollowsThePanel) {
    open();
    struct Case {
        const char* button;
        int value;
        bool panel;
        int height;
    };
    // The cases alternate between panel shown and hidden, so every click has to change the height.
    // The panel adds 56 pixels: the buttons move from 121 to 177, and 177 + 41 gives 218.
    const Case cases[] = {
        {"chkQEmul", 4, true, 218},
        {"chkSimple", 1, false, 162},
        {"chkQLayAndQEmul", 7, true, 218},
        {"chkQLay", 3, false, 162},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(radio(c.button), Qt::LeftButton);
        EXPECT_EQ(dialog_.Options().Value(), c.value) << c.button;
        EXPECT_EQ(qemulPanelShown(), c.panel) << c.button;
        EXPECT_EQ(dialog_.height(), c.height) << c.button;
        if (c.panel) {
            EXPECT_EQ(widget<QFrame>("panelOK")->y(), 177) << c.button;
        }
    }
    // Only the width follows a resize; the height snaps back to the panels.
    dialog_.resize(500, 400);
    EXPECT_EQ(dialog_.width(), 500);
    // The last button clicked was chkQLay, so the panel is hidden and 162 is the height to return
    // to.
    EXPECT_EQ(dialog_.height(), 162);
    EXPECT_EQ(widget<QFrame>("panelOutputFiles")->width(), 500);
}

TEST_F(ExtractDialog, ExtensionBoxRefusesFileNameCharacters) {
    open();
    QLineEdit* box = edit();
    box->clear();
    QTest::keyClicks(box, "Q.E");
    // The period is dropped with one beep, while the letters around it stay.
    EXPECT_EQ(box->text(), "QE");
    EXPECT_EQ(prompts_.beeps, 1);
    QTest::keyClicks(box, " \"*/<>?\\|");
    EXPECT_EQ(box->text(), "QE");
    // Nine refused characters, the space among them, add nine beeps to the first one.
    EXPECT_EQ(prompts_.beeps, 10);
    // The colon passes; the sixth character is beyond the maximum length.
    QTest::keyClicks(box, ":12X");
    // "QE" and ":12" fill the five places, so the X is lost. That makes no beep, as the unchanged
    // count of 10 further down shows.
    EXPECT_EQ(box->text(), "QE:12");
    EXPECT_EQ(dialog_.QEmulExtension(), "QE:12");
    // Control keys pass.
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "QE:1");
    EXPECT_EQ(prompts_.beeps, 10);
    // Text put in without typing is held to the same characters.
    box->clear();
    box->insert("a/b");
    // Inserted text is refused as a whole: the slash takes the a and the b with it, where typing
    // would have lost the slash alone.
    EXPECT_EQ(box->text(), "");
    box->insert("ab");
    EXPECT_EQ(dialog_.QEmulExtension(), "ab");
}

TEST_F(ExtractDialog, OkRequiresAnExtensionUnlessQEmulatorAlone) {
    struct Case {
        const char* button;
        bool staysOpen;
    };
    for (const Case c : {Case{"chkQLayAndQEmul", true}, Case{"chkQEmul", false}}) {
        // Both passes use the same dialog and prompts, so the box of the first pass must not be
        // counted in the second.
        prompts_.boxes.clear();
        open();
        QTest::mouseClick(radio(c.button), Qt::LeftButton);
        edit()->clear();
        QTest::mouseClick(widget<QPushButton>("btnOK"), Qt::LeftButton);
        EXPECT_EQ(dialog_.isVisible(), c.staysOpen) << c.button;
        if (c.staysOpen) {
            ASSERT_EQ(prompts_.boxes.size(), 1u);
            EXPECT_EQ(prompts_.boxes[0].text.toStdString(), MessageText(kEnglish, 36));
            EXPECT_EQ(prompts_.boxes[0].caption, "Ondrel Explorer");
            EXPECT_EQ(prompts_.boxes[0].icon, MessageIcon::Stop);
            // The refused OK leaves the chosen options as they were, 7 here, for the user to add
            // an extension.
            EXPECT_EQ(dialog_.Options().Value(), 7);
            // The dialog is still open after the refusal; hiding it makes the next open() a new
            // activation.
            dialog_.hide();
        } else {
            EXPECT_TRUE(prompts_.boxes.empty());
            EXPECT_EQ(dialog_.result(), QDialog::Accepted);
        }
    }
}

TEST_F(ExtractDialog, CancelPutsBackTheOptionsOfTheActivation) {
    open();
    // This first round accepts values other than the starting 1 and "QEM", so a Cancel that merely
    // went back to the defaults would be caught below.
    QTest::mouseClick(radio("chkQEmul"), Qt::LeftButton);
    edit()->setText("Q1");
    QTest::mouseClick(widget<QPushButton>("btnOK"), Qt::LeftButton);
    ASSERT_FALSE(dialog_.isVisible());

    open();  // a new snapshot: value 4 and "Q1"
    QTest::mouseClick(radio("chkQLay"), Qt::LeftButton);
    edit()->setText("XY");
    QTest::mouseClick(widget<QPushButton>("btnCancel"), Qt::LeftButton);
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(dialog_.result(), QDialog::Rejected);
    EXPECT_EQ(dialog_.Options().Value(), 4);
    EXPECT_EQ(dialog_.QEmulExtension(), "Q1");
    // The stored extension and the text in the box are checked separately, as both were changed to
    // "XY" before Cancel.
    EXPECT_EQ(edit()->text(), "Q1");

    open();
    // The button, panel and height have to follow the restored value 4, not the chkQLay clicked
    // before Cancel.
    EXPECT_TRUE(radio("chkQEmul")->isChecked());
    EXPECT_TRUE(qemulPanelShown());
    EXPECT_EQ(dialog_.height(), 218);

    // Escape is Cancel.
    QTest::mouseClick(radio("chkSimple"), Qt::LeftButton);
    edit()->setText("ZZ");
    // The key goes to the dialog and not to the extension box. The snapshot is that of the latest
    // opening, again 4 and "Q1".
    QTest::keyClick(&dialog_, Qt::Key_Escape);
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(dialog_.Options().Value(), 4);
    EXPECT_EQ(edit()->text(), "Q1");
}

TEST_F(ExtractDialog, DebugItemsSetOneFlagAndInvalidValuesAreReset) {
    const std::string invalid = MessageText(kEnglish, 37);
    struct Case {
        int start;
        const char* item;
        int value;    // after the item
        bool raises;  // message 37
        const char* shown;
    };
    // Each item sets or clears one flag of the starting value: 4 with the bare export added is 5,
    // and 7 without Q-emuLator is 3. Value 5 has no button of its own and shows as chkQEmul. A
    // refused result always ends as 1, even when the start was 4.
    const Case cases[] = {
        {1, "mnuDBGenleveSimple", 1, true, "chkSimple"},  // 0 is refused
        {4, "mnuDBGmetQLay", 1, true, "chkSimple"},       // 6 is refused
        {4, "mnuDBGmetSimple", 5, false, "chkQEmul"},
        {4, "mnuDBGmetQEmul", 4, false, "chkQEmul"},  // already set: nothing changes
        {7, "mnuDBGenlveQEmul", 3, false, "chkQLay"},
    };
    open();
    for (const Case& c : cases) {
        dialog_.Options().SetValue(c.start);
        // SetValue alone leaves the buttons as they were; this call brings them and the panel in
        // line before the item is triggered.
        dialog_.ShowOptions();
        prompts_.boxes.clear();
        debugItem(c.item)->trigger();
        if (c.raises) {
            ASSERT_EQ(prompts_.boxes.size(), 1u) << c.item;
            EXPECT_EQ(prompts_.boxes[0].text.toStdString(), invalid + ".") << c.item;
        } else {
            EXPECT_TRUE(prompts_.boxes.empty()) << c.item;
        }
        EXPECT_EQ(dialog_.Options().Value(), c.value) << c.item;
        EXPECT_TRUE(radio(c.shown)->isChecked()) << c.item;
        // The panel follows the Q-emuLator flag, so it is shown for 5 as well as for 4.
        EXPECT_EQ(qemulPanelShown(), dialog_.Options().ExportQEmul) << c.item;
        EXPECT_TRUE(dialog_.isVisible()) << c.item;
    }
    // Value 5 needs an extension at OK, as value 7 does.
    dialog_.Options().SetValue(4);
    debugItem("mnuDBGmetSimple")->trigger();
    edit()->clear();
    QTest::mouseClick(widget<QPushButton>("btnOK"), Qt::LeftButton);
    EXPECT_TRUE(dialog_.isVisible());
    // The last case of the loop left no box, so the one counted here comes from OK, and going from
    // 4 to 5 raised none.
    EXPECT_EQ(prompts_.boxes.size(), 1u);
}

TEST_F(ExtractDialog, EachActivationTakesTheLanguageInForce) {
    open();
    EXPECT_EQ(dialog_.windowTitle(), "Extraction options");
    EXPECT_EQ(widget<QPushButton>("btnCancel")->text(), "Cancel");
    // Without this the dialog would stay visible, and the next open() would not activate it again
    // in French.
    dialog_.hide();
    LanguageScope french(kFrench);
    open();
    EXPECT_EQ(dialog_.windowTitle(), "Options d'extraction");
    EXPECT_EQ(radio("chkSimple")->text(), QString::fromUtf8("Exporte &sans en-tête"));
    EXPECT_EQ(widget<QLabel>("labelQemulSpecificExt")->text(),
              QString::fromUtf8("extension pour fichiers spécifiques à Q-emuLator"));
    EXPECT_EQ(widget<QPushButton>("btnCancel")->text(), "Annuller");
    EXPECT_EQ(widget<QMenu>("PopupMenu1")->actions().at(1)->text(), "DBG: //simple");
}

}  // namespace

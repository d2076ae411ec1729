// The extraction option set: validity, display, debug items, snapshot,
// the rule of OK, the key filter and the captions, without any widget.
#include <gtest/gtest.h>

#include <vector>

#include "browser/messages.h"
#include "container/error.h"
#include "extraction/options.h"
#include "tests/support/language_scope.h"
#include "tests/support/thrown_text.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// Sets English before each test, because raised messages are compared with the English texts. A
// test that needs French opens a second scope inside.
class ExtractOptionsTest : public ::testing::Test {
protected:
    LanguageScope english_{kEnglish};
};

}  // namespace

// 2 is no known language: Activate(2) raises further down. The first activation with a real
// language therefore counts as a change and applies the captions.
TEST_F(ExtractOptionsTest, StartsAsTheBareExportWithExtensionQem) {
    const ExtractOptions options;
    EXPECT_EQ(options.Value(), 1);
    EXPECT_EQ(options.QEmulExtension(), "QEM");
    EXPECT_EQ(options.CaptionLanguage, 2);
    EXPECT_FALSE(options.ExtensionMissing());
}

// Flag 2 is valid only together with flag 1, and 0 selects nothing, which leaves 1, 3, 4, 5 and 7.
// The button depends on flags 2 and 4 alone, so 4 and 5 share one. Flag 4 also shows the panel and
// raises the height from 162 to 218.
TEST_F(ExtractOptionsTest, ValueDecidesValidityButtonPanelAndHeight) {
    struct Case {
        int value;
        bool valid;
        OptionButton button;
        int tag;
        bool panel;
    };
    const std::vector<Case> cases = {
        {0, false, OptionButton::chkSimple, 1, false},      {1, true, OptionButton::chkSimple, 1, false},
        {2, false, OptionButton::chkQLay, 3, false},        {3, true, OptionButton::chkQLay, 3, false},
        {4, true, OptionButton::chkQEmul, 4, true},         {5, true, OptionButton::chkQEmul, 4, true},
        {6, false, OptionButton::chkQLayAndQEmul, 7, true}, {7, true, OptionButton::chkQLayAndQEmul, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ExtractOptions options;
        options.SetValue(c.value);
        // SetValue stores an invalid value unchanged; the reset is left to CheckOptions.
        EXPECT_EQ(options.Value(), c.value);
        EXPECT_EQ(IsValidOptionValue(c.value), c.valid);
        const OptionsDisplay d = options.Display();
        EXPECT_EQ(d.button, c.button);
        // The tag belongs to the button and can differ from the value: 5 shows the button with tag
        // 4.
        EXPECT_EQ(d.tag, c.tag);
        EXPECT_EQ(d.qemulPanelVisible, c.panel);
        EXPECT_EQ(d.clientHeight, c.panel ? 218 : 162);
    }
    // The radio buttons' Tags are values that show their own button.
    for (int tag : {kTagSimple, kTagQLay, kTagQEmul, kTagQLayAndQEmul}) {
        ExtractOptions options;
        options.SetValue(tag);
        EXPECT_EQ(options.Display().tag, tag);
        EXPECT_TRUE(IsValidOptionValue(tag));
    }
}

// The value is already back at 1 when the error reaches the caller. The second half repeats the
// failure under a French scope, so the text has to follow the language in force at the time of the
// check.
TEST_F(ExtractOptionsTest, InvalidSetIsResetToBareExportAndRaisesMessage37) {
    ExtractOptions options;
    options.SetValue(6);
    EXPECT_EQ(thrownText([&] { options.CheckOptions(); }), MessageText(kEnglish, 37));
    EXPECT_EQ(options.Value(), 1);
    LanguageScope french(kFrench);
    options.SetValue(0);
    EXPECT_EQ(thrownText([&] { options.CheckOptions(); }), MessageText(kFrench, 37));
}

// Items with // clear their flag and the others set it. A changed value is shown first and checked
// afterwards, so an invalid one is visible for a moment: from 4, "qlay" gives 6, which is shown,
// reset to 1, shown again and raised. An item that changes nothing, such as "simple" from 1, shows
// nothing.
TEST_F(ExtractOptionsTest, DebugItemsSetOneFlagShowAndCheck) {
    // Returns a reference into the list of items. A caption that isn't there throws, so a mistyped
    // row fails the test.
    auto item = [](const char* caption) -> const DebugItem& {
        for (const DebugItem& i : DebugItems()) {
            if (std::string(i.caption) == caption) return i;
        }
        throw std::runtime_error(caption);
    };
    struct Case {
        int start;
        const char* caption;
        int after;
        bool raises;
        std::vector<int> shown;  // the values the display was asked to show
    };
    const std::vector<Case> cases = {
        {1, "DBG: //simple", 1, true, {0, 1}}, {4, "DBG: qlay", 1, true, {6, 1}},   {4, "DBG: simple", 5, false, {5}},
        {1, "DBG: simple", 1, false, {}},      {7, "DBG: //qemul", 3, false, {3}},  {3, "DBG: //qlay", 1, false, {1}},
        {1, "DBG: qemul", 5, false, {5}},      {5, "DBG: //simple", 4, false, {4}},
    };
    EXPECT_EQ(DebugItems().size(), 6u);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " from " + std::to_string(c.start));
        ExtractOptions options;
        options.SetValue(c.start);
        std::vector<int> shown;
        // Records the value at each call, which makes the state before a reset visible and not
        // just the final one.
        options.SetShowHandler([&] { shown.push_back(options.Value()); });
        const std::string raised = thrownText([&] { options.ApplyDebugItem(item(c.caption)); });
        EXPECT_EQ(raised, c.raises ? MessageText(kEnglish, 37) : "");
        EXPECT_EQ(options.Value(), c.after);
        EXPECT_EQ(shown, c.shown);
    }
}

// Adding flag 1 to 4 gives 5. The button does not move to the simple export, and the panel with
// the extension stays open, because from now on the extension is required.
TEST_F(ExtractOptionsTest, ValueFiveKeepsTheQEmulatorButtonAndNeedsAnExtension) {
    ExtractOptions options;
    options.SetValue(4);
    options.SetSimple(true);
    EXPECT_EQ(options.Display().button, OptionButton::chkQEmul);
    EXPECT_TRUE(options.Display().qemulPanelVisible);
    options.SetQEmulExtension("");
    EXPECT_TRUE(options.ExtensionMissing());
}

// An extension is missing only when flags 1 and 4 are both set, as in 5 and 7, and the text is
// empty. Value 4 may go without, and a single character is enough.
TEST_F(ExtractOptionsTest, RuleOfOkRequiresAnExtensionOnlyWithBareAndQEmulatorFiles) {
    struct Case {
        int value;
        const char* extension;
        bool missing;
    };
    const std::vector<Case> cases = {
        {7, "", true}, {5, "", true}, {4, "", false}, {1, "", false}, {3, "", false}, {7, "Q", false},
    };
    for (const Case& c : cases) {
        ExtractOptions options;
        options.SetValue(c.value);
        options.SetQEmulExtension(c.extension);
        EXPECT_EQ(options.ExtensionMissing(), c.missing) << c.value << " '" << c.extension << "'";
    }
}

// Activate stores value and extension, then shows them once. RestoreOptions puts both back without
// calling the show handler, so the count stays at 1. The call also proves that a null caption
// callback is accepted, even though the language is new to this object.
TEST_F(ExtractOptionsTest, CancelReturnsToTheSnapshotOfTheLastActivation) {
    ExtractOptions options;
    options.SetValue(3);
    options.SetQEmulExtension("ABC");
    int shows = 0;
    options.SetShowHandler([&] { ++shows; });
    options.Activate(kEnglish, nullptr);
    EXPECT_EQ(shows, 1);
    options.SetValue(kTagQLayAndQEmul);
    options.SetQEmulExtension("");
    options.RestoreOptions();
    EXPECT_EQ(options.Value(), 3);
    EXPECT_EQ(options.QEmulExtension(), "ABC");
    EXPECT_EQ(shows, 1);  // the next activation shows them
}

// Three activations leave two entries: the repeated English one finds its language already
// applied.
TEST_F(ExtractOptionsTest, ActivationAppliesCaptionsOnlyWhenTheLanguageChanged) {
    ExtractOptions options;
    std::vector<std::string> applied;
    auto apply = [&](const ExtractCaptions& c) { applied.push_back(c.form); };
    options.Activate(kEnglish, apply);
    options.Activate(kEnglish, apply);
    options.Activate(kFrench, apply);
    EXPECT_EQ(applied, (std::vector<std::string>{"Extraction options", "Options d'extraction"}));
    EXPECT_STREQ(ExtractCaptionsFor(kFrench).btnCancel, "Annuller");
    EXPECT_STREQ(ExtractCaptionsFor(kEnglish).chkQLayAndQEmul, "Export for QLay &and Q-emuLator");
    EXPECT_STREQ(ExtractCaptionsFor(kFrench).labelQemulSpecificExt, "extension pour fichiers spécifiques à Q-emuLator");

    // An unknown language raises and takes no snapshot.
    options.SetValue(4);
    // The language is rejected before any state changes. The captions stay French, and the last
    // snapshot is still the one with value 1, so the restore discards the 4 set just above.
    EXPECT_EQ(thrownText([&] { options.Activate(2, apply); }), kUnknownExtractLanguage);
    EXPECT_EQ(options.CaptionLanguage, kFrench);
    options.RestoreOptions();
    EXPECT_EQ(options.Value(), 1);
}

// A colon is accepted, and so are backspace, return and 0x7F, which a filter on typed keys must
// let through for editing to work.
TEST_F(ExtractOptionsTest, KeyFilterRefusesTheTenNameCharactersOnly) {
    for (char32_t c : std::u32string(U" \"*./<>?\\|")) EXPECT_TRUE(IsRefusedExtensionKey(c)) << int(c);
    for (char32_t c : std::u32string(U"Q:e_-9é\b\r\x7F")) EXPECT_FALSE(IsRefusedExtensionKey(c)) << int(c);

    EXPECT_EQ(FirstRefusedExtensionKey("Q.E"), U'.');
    EXPECT_EQ(FirstRefusedExtensionKey("ÉQ:"), std::nullopt);
    // 0xC9 opens a two-byte sequence that never ends. The replacement character is returned in its
    // place, so text that can't be decoded counts as refused.
    EXPECT_EQ(FirstRefusedExtensionKey("\xC9"), U'\uFFFD');  // not UTF-8
    // Counts characters, not bytes: the É takes two bytes, so the text is six bytes long but has
    // length 5.
    EXPECT_EQ(ExtensionLength("QÉMUL"), 5u);
    EXPECT_EQ(ExtensionLength(""), 0u);
}

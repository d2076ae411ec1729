// The extraction options: which files an extraction writes (bare data, a
// qlay.dir record, the Q-emuLator version) and the extension of Q-emuLator
// files that carry a header. One ExtractOptions lives for the whole run; the
// options dialog owns it and the main window and the viewer extract with it.
//
// Everything the dialog decides is here, free of any widget: the radio
// buttons' Tags, the validity rule, the debug popup items, the snapshot that
// Cancel returns to, the rule of OK, the key filter of the extension box,
// the choice of radio button and panel, the form's height and its captions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ondrel {

// Option values: bit 0 ExportSimple, bit 1 ExportQLay, bit 2 ExportQEmul.
// The four radio buttons carry these in their Tag.
inline constexpr int kTagSimple = 1;
inline constexpr int kTagQLay = 3;
inline constexpr int kTagQEmul = 4;
inline constexpr int kTagQLayAndQEmul = 7;

// ExportQLay requires ExportSimple, and ExportSimple or ExportQEmul is set:
// 1, 3, 4, 5 and 7 are valid.
bool IsValidOptionValue(int value);

inline constexpr std::size_t kMaxQEmulExtensionLength = 5;  // characters
inline constexpr const char* kDefaultQEmulExtension = "QEM";

// The extension box's key filter: space " * . / < > ? \ | are refused (the
// dialog discards them with the exclamation sound); every other key passes.
bool IsRefusedExtensionKey(char32_t key);
// The first character of a UTF-8 text that the key filter refuses, if any.
// A text that is not valid UTF-8 gives U+FFFD for its first bad byte.
std::optional<char32_t> FirstRefusedExtensionKey(std::string_view utf8);
// Characters (code points) in a UTF-8 text, as the box's maximum length counts them.
std::size_t ExtensionLength(std::string_view utf8);

// Layout figures of the dialog, in pixels.
inline constexpr int kPanelOutputFilesHeight = 121;
inline constexpr int kPanelQEmulatorSpecificHeight = 56;
inline constexpr int kPanelOKHeight = 41;

enum class OptionButton { chkSimple, chkQLay, chkQEmul, chkQLayAndQEmul };

// What the dialog shows for a set of options.
struct OptionsDisplay {
    OptionButton button = OptionButton::chkSimple;
    int tag = kTagSimple;            // the Tag of button
    bool qemulPanelVisible = false;  // panelQEmulatorSpecific
    int clientHeight = 0;            // the three panels' heights, the hidden one left out
};

// The dialog's captions in one language (UTF-8; '&' marks the accelerator).
struct ExtractCaptions {
    const char* form;
    const char* chkSimple;
    const char* chkQLay;
    const char* chkQEmul;
    const char* chkQLayAndQEmul;
    const char* labelQemulSpecificExt;
    const char* btnCancel;
    const char* btnOK;
};

inline constexpr const char* kUnknownExtractLanguage = "erreur interne/internal error: unkown lang in extract";

// The captions of language 0 (French) or 1 (English); any other language
// raises kUnknownExtractLanguage.
const ExtractCaptions& ExtractCaptionsFor(std::uint8_t language);

// The items of the popup menu on chkQEmul: each sets one flag.
struct DebugItem {
    enum class Flag { Simple, QLay, QEmul };
    const char* objectName;
    const char* caption;  // the same in both languages
    Flag flag;
    bool value;
};
std::span<const DebugItem> DebugItems();

class ExtractOptions {
public:
    bool ExportSimple = true;
    bool ExportQLay = false;
    bool ExportQEmul = false;

    // The snapshot taken by SaveOptions.
    bool SavedSimple = true;
    bool SavedQLay = false;
    bool SavedQEmul = false;
    std::string SavedQEmulExt;

    // The language whose captions were applied last; 2 means none yet.
    std::uint8_t CaptionLanguage = 2;

    // The current value (bits of the three flags).
    int Value() const;
    // Sets the three flags from the bits of value (a radio button's Tag).
    void SetValue(int value);

    // The extension box's text as typed: no trimming, no dot added.
    const std::string& QEmulExtension() const { return extension_; }
    void SetQEmulExtension(std::string text) { extension_ = std::move(text); }

    // Applies the validity rule. When it fails, the options are reset to the
    // bare export alone (and shown) and catalogue message 37 is raised.
    void CheckOptions();

    // Each does nothing when the flag has the value already; otherwise sets
    // it, shows the options and checks them (which may raise message 37).
    void SetSimple(bool value);
    void SetQLay(bool value);
    void SetQEmul(bool value);
    void ApplyDebugItem(const DebugItem& item);

    // The radio button by the first rule that holds (QEmul and QLay, QEmul,
    // QLay, else Simple), the Q-emuLator panel exactly when ExportQEmul, and
    // the client height of the visible panels (218 or 162).
    OptionsDisplay Display() const;
    // Called whenever the options are to be shown again (the dialog draws
    // Display() there).
    void SetShowHandler(std::function<void()> show) { show_ = std::move(show); }

    void SaveOptions();
    // Puts back the snapshot; the display is left to the next activation.
    void RestoreOptions();

    // The rule of OK: with ExportSimple and ExportQEmul both set, the
    // extension may not be empty (else OK shows message 36 and stays open).
    bool ExtensionRequired() const { return ExportSimple && ExportQEmul; }
    bool ExtensionMissing() const { return ExtensionRequired() && extension_.empty(); }

    // Each activation of the dialog: applies the captions when the language
    // differs from the one applied last (an unknown language raises and
    // changes nothing), then shows the options and takes the snapshot.
    void Activate(std::uint8_t language, const std::function<void(const ExtractCaptions&)>& applyCaptions);

private:
    void show() const;

    std::string extension_ = kDefaultQEmulExtension;
    std::function<void()> show_;
};

}  // namespace ondrel

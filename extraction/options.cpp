/*
 * Keeps the three export flags in a valid combination and derives from them what the dialog shows.
 * Each setter changes one flag, has the display redrawn and then runs CheckOptions, which falls
 * back to the bare export and throws when the combination is refused. Activate takes the snapshot
 * that RestoreOptions puts back. The free functions check and measure the extension text and
 * choose the captions.
 */
#include "extraction/options.h"

#include <array>

#include "browser/messages.h"
#include "container/charset.h"
#include "container/error.h"

namespace ondrel {

namespace {

constexpr int kBitSimple = 1;
constexpr int kBitQLay = 2;
constexpr int kBitQEmul = 4;

}  // namespace

namespace {

constexpr ExtractCaptions kFrenchCaptions{
    "Options d'extraction",
    "Exporte &sans en-tête",
    "Exporte pour &QLay (en-tête dans qlay.dir)",
    "Exporte pour Q-emu&Lator",
    "Exporte pour QLay &et Q-emuLator",
    "extension pour fichiers spécifiques à Q-emuLator",
    "Annuller",
    "OK",
};

constexpr ExtractCaptions kEnglishCaptions{
    "Extraction options",
    "Export &without header",
    "Export for &QLay (header in qlay.dir)",
    "Export for Q-emu&Lator",
    "Export for QLay &and Q-emuLator",
    "extension for Q-emuLator specific files",
    "Cancel",
    "OK",
};

constexpr std::array<DebugItem, 6> kDebugItems{{
    {"mnuDBGmetSimple", "DBG: simple", DebugItem::Flag::Simple, true},
    {"mnuDBGenleveSimple", "DBG: //simple", DebugItem::Flag::Simple, false},
    {"mnuDBGmetQLay", "DBG: qlay", DebugItem::Flag::QLay, true},
    {"mnuDBGenleveQLay", "DBG: //qlay", DebugItem::Flag::QLay, false},
    {"mnuDBGmetQEmul", "DBG: qemul", DebugItem::Flag::QEmul, true},
    {"mnuDBGenlveQEmul", "DBG: //qemul", DebugItem::Flag::QEmul, false},
}};

}  // namespace

// Refuses 0, where nothing would be written, and 2 and 6, where the QLay bit is set without the
// simple one.
bool IsValidOptionValue(int value) {
    if (value < 0 || value > 7) return false;
    const bool simple = (value & kBitSimple) != 0;
    const bool qlay = (value & kBitQLay) != 0;
    const bool qemul = (value & kBitQEmul) != 0;
    return (!qlay || simple) && (simple || qemul);
}

bool IsRefusedExtensionKey(char32_t key) {
    switch (key) {
        case U' ':
        case U'"':
        case U'*':
        case U'.':
        case U'/':
        case U'<':
        case U'>':
        case U'?':
        case U'\\':
        case U'|': return true;
        default: return false;
    }
}

std::optional<char32_t> FirstRefusedExtensionKey(std::string_view utf8) {
    // decodeUtf8At moves i past what it read, hence no increment here. A U+FFFD that really stands
    // in the text is refused as well.
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = decodeUtf8At(utf8, i).value_or(U'\uFFFD');
        if (cp == 0xFFFD || IsRefusedExtensionKey(cp)) return cp;
    }
    return std::nullopt;
}

std::size_t ExtensionLength(std::string_view utf8) {
    std::size_t n = 0;
    // The loop counts decoding steps, not bytes; i is moved on by decodeUtf8At.
    for (std::size_t i = 0; i < utf8.size(); ++n) decodeUtf8At(utf8, i);
    return n;
}

const ExtractCaptions& ExtractCaptionsFor(std::uint8_t language) {
    if (language == kFrench) return kFrenchCaptions;
    if (language == kEnglish) return kEnglishCaptions;
    throw QlwaError(kUnknownExtractLanguage);
}

std::span<const DebugItem> DebugItems() { return kDebugItems; }

int ExtractOptions::Value() const {
    return (ExportSimple ? kBitSimple : 0) | (ExportQLay ? kBitQLay : 0) | (ExportQEmul ? kBitQEmul : 0);
}

// Bits above the third are ignored. It neither checks nor redraws; that is left to the caller.
void ExtractOptions::SetValue(int value) {
    ExportSimple = (value & kBitSimple) != 0;
    ExportQLay = (value & kBitQLay) != 0;
    ExportQEmul = (value & kBitQEmul) != 0;
}

void ExtractOptions::show() const {
    // The handler is optional, so the options work without a dialog.
    if (show_) show_();
}

void ExtractOptions::CheckOptions() {
    if (IsValidOptionValue(Value())) return;
    // Reset before the throw, so whoever catches the error finds valid options.
    SetValue(kTagSimple);
    // The display followed the rejected value; it shows what is in force.
    show();
    throw QlwaError(CurrentMessage(Msg::InvalidExtractOptions));
}

void ExtractOptions::SetSimple(bool value) {
    if (ExportSimple == value) return;
    ExportSimple = value;
    show();
    CheckOptions();
}

// With only Q-emuLator set (4), turning QLay on gives 6, which is refused: the options end at 1,
// the Q-emuLator flag is lost too, and the error is thrown.
void ExtractOptions::SetQLay(bool value) {
    if (ExportQLay == value) return;
    ExportQLay = value;
    show();
    CheckOptions();
}

void ExtractOptions::SetQEmul(bool value) {
    if (ExportQEmul == value) return;
    ExportQEmul = value;
    show();
    CheckOptions();
}

void ExtractOptions::ApplyDebugItem(const DebugItem& item) {
    switch (item.flag) {
        case DebugItem::Flag::Simple: SetSimple(item.value); break;
        case DebugItem::Flag::QLay: SetQLay(item.value); break;
        case DebugItem::Flag::QEmul: SetQEmul(item.value); break;
    }
}

// The tag can differ from Value(): simple with Q-emuLator is 5, but shows chkQEmul with tag 4.
OptionsDisplay ExtractOptions::Display() const {
    OptionsDisplay d;
    if (ExportQEmul && ExportQLay) {
        d.button = OptionButton::chkQLayAndQEmul;
        d.tag = kTagQLayAndQEmul;
    } else if (ExportQEmul) {
        d.button = OptionButton::chkQEmul;
        d.tag = kTagQEmul;
    } else if (ExportQLay) {
        d.button = OptionButton::chkQLay;
        d.tag = kTagQLay;
    } else {
        d.button = OptionButton::chkSimple;
        d.tag = kTagSimple;
    }
    d.qemulPanelVisible = ExportQEmul;
    d.clientHeight =
        kPanelOutputFilesHeight + (d.qemulPanelVisible ? kPanelQEmulatorSpecificHeight : 0) + kPanelOKHeight;
    return d;
}

void ExtractOptions::SaveOptions() {
    SavedSimple = ExportSimple;
    SavedQLay = ExportQLay;
    SavedQEmul = ExportQEmul;
    SavedQEmulExt = extension_;
}

// Needs an earlier SaveOptions: before one, the saved extension is empty rather than the default.
void ExtractOptions::RestoreOptions() {
    ExportSimple = SavedSimple;
    ExportQLay = SavedQLay;
    ExportQEmul = SavedQEmul;
    extension_ = SavedQEmulExt;
}

void ExtractOptions::Activate(std::uint8_t language, const std::function<void(const ExtractCaptions&)>& applyCaptions) {
    if (language != CaptionLanguage) {
        // Looked up before CaptionLanguage changes, so that an unknown language throws with the
        // old value still in place.
        const ExtractCaptions& captions = ExtractCaptionsFor(language);
        CaptionLanguage = language;
        if (applyCaptions) applyCaptions(captions);
    }
    show();
    // Taken after show(), so a change made by the show handler is part of what Cancel returns to.
    SaveOptions();
}

}  // namespace ondrel

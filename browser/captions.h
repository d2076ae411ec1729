// The main window's captions in each language, as data the window applies,
// and the other fixed captions of the browser's windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ondrel {

// One caption: the object name of the menu item (or menu) and its text
// (UTF-8; an ampersand marks the accelerator letter).
struct Caption {
    std::string objectName;
    std::string text;

    bool operator==(const Caption&) const = default;
};

// The captions that ApplyCaptions sets, in the order it sets them: the two
// menu-bar captions, the File menu's items, the popup items that copy their
// File-menu twin, the two About items, the Language menu's character-set
// item. Empty for a language other
// than French and English (the captions are then left as they are).
std::vector<Caption> MainWindowCaptions(std::uint8_t language);

// The Language menu: its caption and its items' captions and Tags never
// change with the language.
inline constexpr const char* kLanguageMenuCaption = "Langu(ag)e";
inline constexpr const char* kFrenchItemCaption = "Français";
inline constexpr const char* kEnglishItemCaption = "English";
inline constexpr int kFrenchItemTag = 0;
inline constexpr int kEnglishItemTag = 1;

// The language a Language menu item stands for: the low 8 bits of its Tag.
inline std::uint8_t LanguageOfTag(int tag) { return static_cast<std::uint8_t>(tag & 0xFF); }

// The information window's caption when it is built; empty for a language
// other than French and English.
std::string InfoWindowStartCaption(std::uint8_t language);

// The toolkit's own translation that goes with language (its dialogs'
// buttons and labels): "qtbase_fr" for French; empty for English, which
// needs none.
std::string ToolkitTranslationName(std::uint8_t language);

// What the save dialog says when the folder of the chosen path does not
// exist (folder as shown, UTF-8).
std::string MissingFolderText(const std::string& folder, std::uint8_t language);

}  // namespace ondrel

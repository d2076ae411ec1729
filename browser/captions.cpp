/*
 * Turns fixed tables of French and English texts into the main window's menu captions, and picks a
 * few other bilingual texts. A table row pairs an object name with its two texts;
 * MainWindowCaptions walks the tables in a fixed order and resolves the popup items through the
 * File-menu table. Nothing here touches a widget or keeps state: the language comes in with each
 * call.
 */
#include "browser/captions.h"

#include <array>
#include <string_view>

#include "browser/messages.h"

namespace ondrel {

namespace {

// In each row the French text comes first, then the English; swapping them would still compile.
constexpr std::array<NamedText, 2> kMenuBar = {{
    {"menuFile", {"&Fichier", "&File"}},
    {"mnuAbout", {"À propos...", "About..."}},
}};

// These names are also the keys kPopupCopies looks up: renaming a row only here silently drops its
// popup twin.
constexpr std::array<NamedText, 11> kFileMenu = {{
    {"mnuOpen", {"&Ouvrir un QXL.WIN", "&Open a QXL.WIN file"}},
    {"mnuClose", {"Tout fermer", "Close all QXL.WIN files"}},
    {"mnuQuit", {"&Quitter", "&Quit"}},
    {"mnuInfoFile", {"&Info sur le fichier", "File &information"}},
    {"mnuViewFile", {"&Voir le fichier", "&View file"}},
    {"mnuExtractFile", {"&Extraire le fichier", "E&xtract file"}},
    {"mnuCloseQWLA", {"Fermer le QXL.WIN", "Close the QXL.WIN file"}},
    {"mnuExtractOptions2", {"Options d'extraction", "Extraction options"}},
    {"mnuExtractFolder", {"Extraire le dossier...", "Extract folder..."}},
    {"mnuExtractZip", {"Extraire en ZIP...", "Extract to ZIP..."}},
    {"mnuCheckQWLA", {"Vérifier le fichier QXL.WIN", "Check the QXL.WIN file"}},
}};

// Popup items and the File-menu item whose caption each one copies.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kPopupCopies = {{
    {"mnuTvRootClose", "mnuCloseQWLA"},
    {"mnuTvInfo", "mnuInfoFile"},
    {"mnuTvView", "mnuViewFile"},
    {"mnuTvExtract", "mnuExtractFile"},
    {"mnuExtractOptions", "mnuExtractOptions2"},
    {"mnuTvExtractFolder", "mnuExtractFolder"},
    {"mnuTvExtractZip", "mnuExtractZip"},
    {"mnuTvRootCheck", "mnuCheckQWLA"},
}};

constexpr std::array<NamedText, 2> kAboutMenu = {{
    {"mnuAboutProgram", {"du programme", "the program"}},
    {"mnuAboutAuthor", {"de l'auteur", "the author"}},
}};

// The Language menu's item that switches the character set of QL names and
// texts (the language items' own captions never change).
constexpr std::array<NamedText, 1> kLanguageMenu = {{
    {"mnuLangQlCharset", {"Jeu de caractères QL", "QL character set"}},
}};

template <std::size_t N>
void append(std::vector<Caption>& out, const std::array<NamedText, N>& rows, std::uint8_t language) {
    for (const NamedText& r : rows) out.push_back({std::string(r.name), std::string(r.text.in(language))});
}

}  // namespace

std::vector<Caption> MainWindowCaptions(std::uint8_t language) {
    std::vector<Caption> out;
    // Returning before the first append makes the list either complete or empty, so a caller never
    // gets half a menu.
    if (language != kFrench && language != kEnglish) return out;
    append(out, kMenuBar, language);
    append(out, kFileMenu, language);
    for (const auto& [popup, twin] : kPopupCopies) {
        for (const NamedText& r : kFileMenu) {
            // For English, mnuTvView finds mnuViewFile and gets "&View file", accelerator
            // included. A twin that matches no row adds nothing and raises no error.
            if (r.name == twin) out.push_back({std::string(popup), std::string(r.text.in(language))});
        }
    }
    append(out, kAboutMenu, language);
    append(out, kLanguageMenu, language);
    return out;
}

std::string InfoWindowStartCaption(std::uint8_t language) {
    if (language != kFrench && language != kEnglish) return {};
    return std::string(Bilingual{"Information sur fichier/répertoire", "File/directory information"}.in(language));
}

std::string ToolkitTranslationName(std::uint8_t language) {
    return std::string(Bilingual{"qtbase_fr", ""}.in(language));
}

std::string MissingFolderText(const std::string& folder, std::uint8_t language) {
    // The folder takes the place of {}: "/tmp/a" in English gives "The folder /tmp/a does not
    // exist."
    return Format(language, {"Le dossier {} n'existe pas.", "The folder {} does not exist."}, folder);
}

}  // namespace ondrel

/*
 * Stores the program's texts in French and English and looks them up by number and language.
 * MessageText goes through MessageTextIn over the one catalogue, and the overloads taking a Msg
 * cast the name to its row number. The lookup checks position, row number and language before it
 * gives out a text, so a bad request yields a fixed error text instead of an exception.
 * CurrentLanguage is the only changing state; the functions defined here take the language as a
 * parameter and don't read it.
 */
#include "browser/messages.h"

#include <array>

namespace ondrel {

std::uint8_t CurrentLanguage = kEnglish;

namespace {

// Ties the last named message, 38, to the 39 rows. The array size alone does not prove that all
// rows are written: a missing one leaves an empty row with number 0 at the end, which the number
// check in MessageTextIn catches.
static_assert(static_cast<std::size_t>(Msg::AboutProgram) + 1 == 39, "one name for each row of the catalogue");

// The rows hold std::string, so they are built at run time, on the first call. Being a local
// static, the table is ready even for a caller that runs during static initialisation.
const std::array<MessageRow, 39>& Catalogue() {
    static const std::array<MessageRow, 39> kRows = {{
        {0, "données", "data"},
        {1, "exécutable", "executable"},
        {2, "relogeable", "relogeable"},
        {3, "répertoire", "directory"},
        {4, "inconnu", "unknown"},
        {5, "Type", "Type"},
        {6, "Type de fichier", "File type"},
        {7, "Longueur", "Length"},
        {8, "Lg zone données", "Lgth data zone"},
        {9, "incomplet", "truncated"},
        {10, "vue hexa", "hex view"},
        {11, "simple texte", "bare text format"},
        {12, "texte Quill", "Quill text format"},
        {13, "Impossible d'écrire ce fichier", "Unable to write this file"},
        {14, "Erreur pendant écriture fichier", "Error in writing file"},
        {15, "Pas pu trouver ou ouvrir le fichier", "Could not find or open file"},
        {16, "Impossible d'ouvrir ce fichier", "Unable to open file"},
        {17, "Ce fichier n'est pas au format QXL.WIN", "Not a QXL.WIN recognised file"},
        {18, "Ce fichier contient des '\\0', ce que vous voyez peut être incomplet.",
         "This file contains zeros and may have been truncated"},
        {19, "erreur interne", "internal error"},
        {20, "Nombre fichiers/sous-répertoires", "Number of files & subdirectories"},
        {21, "au plus ", "at most "},
        {22, "Données sur le répertoire racine :", "Information on the root directory :"},
        {23, "Données sur le support", "Information on the QXL.WIN (QLWA) file"},
        {24, "Nom", "Name"},
        {25, "Nom complet", "Full name"},
        {26, "Numéro de vérification", "Update check"},
        {27, "octets", "bytes"},
        {28, "Taille totale", "Total size"},
        {29, "Zone libre", "Free"},
        {30, "Taille d'un bloc (\"cluster\")", "Cluster size"},
        {31, "Nombre de blocs", "Number of clusters"},
        {32, "Nombre de blocs libres", "Number of free clusters"},
        {33, "Information sur un fichier QL", "QL file information"},
        {34, "Taille zone données", "Data zone size"},
        {35, "Répertoire QLay plein", "Full QLay directory"},
        {36, "Il faut préciser une extension Q-emuLator sauf si vous n'exportez que vers Q-emuLator",
         "You must give a Q-emuLator extension, unless you export for Q-emuLator only"},
        {37,
         "Erreur interne; vérifiez les options d'extraction et réessayez (merci de signaler ce message à "
         "l'auteur)",
         "Internal error; please reset you extraction options then retry (thanks for signalling this message to "
         "the author)"},
        {38,
         "Ondrel Explorer\r\n"
         "    version 0.91 du 8 juin 1998\r\n"
         "\r\n"
         "Explorateur de fichiers QXL.WIN (disques durs du Sinclair QL),\r\n"
         "en lecture seule.",
         "Ondrel Explorer\r\n"
         "    version 0.91, June 8th, 1998\r\n"
         "\r\n"
         "A browser for QXL.WIN files (Sinclair QL hard disks),\r\n"
         "read only."},
    }};
    return kRows;
}

}  // namespace

std::span<const MessageRow> MessageTable() { return Catalogue(); }

// The result refers into table or to the static error text, never to a temporary, so the table
// must outlive the reference. With 39 rows, number 39 fails the size check before any row is read.
const std::string& MessageTextIn(std::span<const MessageRow> table, std::uint8_t language, std::uint8_t number) {
    static const std::string kError = kIncorrectTranslationTable;
    if (number >= table.size()) return kError;
    const MessageRow& row = table[number];
    // Catches rows swapped or left out, which would otherwise show a wrong text without notice.
    if (row.number != number) return kError;
    if (language == kFrench) return row.french;
    if (language == kEnglish) return row.english;
    return kError;
}

const std::string& MessageText(std::uint8_t language, std::uint8_t number) {
    return MessageTextIn(MessageTable(), language, number);
}

std::string MessageWith(std::uint8_t language, Msg m, std::string_view detail) {
    return MessageText(language, m) + ": " + std::string(detail);
}

// A cast to Msg would not do: types 0 to 2 equal their message numbers, but 255 must give message
// 3, and type 3 itself is unknown.
Msg FileTypeMessage(std::uint8_t type) {
    switch (type) {
        case 0: return Msg::DataType;
        case 1: return Msg::ExecutableType;
        case 2: return Msg::RelocatableType;
        case 255: return Msg::DirectoryType;
        default: return Msg::UnknownType;
    }
}

}  // namespace ondrel

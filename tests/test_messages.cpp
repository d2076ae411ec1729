// The message catalogue, the main window's caption table and the
// Windows-1252 conversion of texts.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "browser/captions.h"
#include "browser/messages.h"
#include "container/charset.h"

using namespace ondrel;

// Compares the catalogue's texts with literal strings in both languages, reading them by number,
// by Msg value and through the current language, then does the same for counted nouns, captions
// and the character conversion. The literals are UTF-8, so checks on single bytes encode the text
// to Windows-1252 first. The tests share CurrentLanguage: one of them expects English on entry,
// switches to French and puts English back before it ends.
TEST(Messages, EveryRowHoldsItsOwnNumberAndBothTexts) {
    const auto table = MessageTable();
    // Rows run from 0 to 38, so 39 is the first number without a text, which the test of the error
    // text relies on.
    ASSERT_EQ(table.size(), 39u);
    for (std::size_t n = 0; n < table.size(); ++n) {
        // A row's number has to equal its position: a row that disagrees is answered with the
        // error text instead of its own.
        EXPECT_EQ(table[n].number, n);
        for (std::uint8_t lang : {kFrench, kEnglish}) {
            const std::string& text = MessageText(lang, static_cast<std::uint8_t>(n));
            EXPECT_FALSE(text.empty()) << n;
            EXPECT_NE(text, kIncorrectTranslationTable) << n;
            // Every text has a Windows-1252 form, one byte per character.
            EXPECT_EQ(decodeWindows1252(encodeWindows1252(text)), text) << n;
            // The encoder writes '?' for a character it cannot hold, so finding none shows that
            // nothing was lost. It also means that no message may contain a real question mark.
            EXPECT_EQ(encodeWindows1252(text).find('?'), std::string::npos) << n;
        }
    }
}

// Exact wording counts here, down to trailing spaces and the space before a colon. The French
// literal for number 0 is split after \xE9 because a hex escape takes in every hex digit that
// follows it, and 'e' is one.
TEST(Messages, TextsThatAreEasyToGetWrong) {
    EXPECT_EQ(MessageText(kEnglish, 2), "relogeable");
    EXPECT_EQ(MessageText(kFrench, 2), MessageText(kEnglish, 2));
    // The text ends with a space so that a number can be put straight after it.
    EXPECT_EQ(MessageText(kFrench, 21) + "12", "au plus 12");
    EXPECT_EQ(MessageText(kEnglish, 21), "at most ");
    EXPECT_EQ(MessageText(kFrench, 22), "Données sur le répertoire racine :");
    EXPECT_EQ(MessageText(kEnglish, 22), "Information on the root directory :");
    // The C++ literal "\\0" is a backslash and the digit 0, two visible characters, not a NUL byte
    // that would end the text early.
    EXPECT_EQ(MessageText(kFrench, 18), "Ce fichier contient des '\\0', ce que vous voyez peut être incomplet.");
    EXPECT_EQ(MessageText(kFrench, 30), "Taille d'un bloc (\"cluster\")");
    EXPECT_EQ(MessageText(kEnglish, 37),
              "Internal error; please reset you extraction options then retry (thanks for signalling this message to "
              "the author)");
    // In the Windows-1252 form the accented letters are one byte each.
    EXPECT_EQ(encodeWindows1252(MessageText(kFrench, 0)),
              "donn\xE9"
              "es");
    EXPECT_EQ(encodeWindows1252(MessageText(kFrench, 37)).size(), 104u);
}

TEST(Messages, AboutTextIsTheOnlyOneWithLineBreaks) {
    for (std::uint8_t lang : {kFrench, kEnglish}) {
        const std::string& about = MessageText(lang, 38);
        // rfind with position 0 tries a match at the very start alone, so this means "starts with"
        // and does not search the rest.
        EXPECT_EQ(about.rfind("Ondrel Explorer\r\n    ", 0), 0u) << int{lang};
        EXPECT_NE(about.find("0.91"), std::string::npos);
        EXPECT_NE(about.find("1998"), std::string::npos);
        EXPECT_NE(about.find("\r\n\r\n"), std::string::npos);
        // Every line break is CR LF.
        std::string bare = about;
        // Takes out the CR LF pairs one by one, so that a CR or LF standing alone is what remains.
        // For example "a\r\n\nb" becomes "a\nb", and the next check finds the LF at index 1.
        for (std::size_t at; (at = bare.find("\r\n")) != std::string::npos;) bare.erase(at, 2);
        EXPECT_EQ(bare.find_first_of("\r\n"), std::string::npos);
        // The texts before number 38 have to stay on one line, in both languages.
        for (std::uint8_t n = 0; n < 38; ++n) {
            EXPECT_EQ(MessageText(lang, n).find_first_of("\r\n"), std::string::npos) << int{n};
        }
    }
    EXPECT_NE(MessageText(kFrench, 38).find("juin"), std::string::npos);
    EXPECT_NE(MessageText(kEnglish, 38).find("June"), std::string::npos);
}

// A number or language outside the table gives a fixed text instead of an exception or a read past
// the end, so callers can show the result without checking it first.
TEST(Messages, TheTableErrorText) {
    const std::string error = "[internal error: incorrect translation table]";
    EXPECT_EQ(MessageText(kFrench, 39), error);
    EXPECT_EQ(MessageText(kEnglish, 200), error);
    // 255 is the largest number the 8-bit parameter can carry.
    EXPECT_EQ(MessageText(kEnglish, 255), error);
    // An unknown language gives the error text even when the number is a valid one.
    EXPECT_EQ(MessageText(2, 0), error);
    EXPECT_EQ(MessageText(255, 5), error);

    // A row out of order gives the error for its own number only.
    std::vector<MessageRow> shuffled(MessageTable().begin(), MessageTable().end());
    // Rows 5 and 6 now both carry number 6. The results expected are those of a lookup by position
    // that then compares the number: 5 finds a row marked 6 and fails, while 6 still finds its own
    // row. A search by number would stop at row 5 and return the wrong text.
    shuffled[5].number = 6;
    for (std::uint8_t lang : {kFrench, kEnglish}) {
        EXPECT_EQ(MessageTextIn(shuffled, lang, 5), error);
        EXPECT_EQ(MessageTextIn(shuffled, lang, 4), MessageText(lang, 4));
        EXPECT_EQ(MessageTextIn(shuffled, lang, 6), MessageText(lang, 6));
        EXPECT_EQ(MessageTextIn(shuffled, lang, 38), MessageText(lang, 38));
    }
}

TEST(Messages, CurrentMessageFollowsTheLanguage) {
    // Holds as long as tests run earlier in the same process put the language back.
    EXPECT_EQ(CurrentLanguage, kEnglish);  // the program starts in English
    CurrentLanguage = kFrench;
    EXPECT_EQ(CurrentMessage(Msg::DirectoryType), "répertoire");
    EXPECT_EQ(CurrentMessageWith(Msg::UnableToWrite, "a/b"), "Impossible d'écrire ce fichier: a/b");
    // Besides testing the switch, this restores the starting language for the tests that follow.
    CurrentLanguage = kEnglish;
    EXPECT_EQ(CurrentMessage(Msg::DirectoryType), "directory");
    EXPECT_EQ(MessageWith(kEnglish, Msg::InternalError, "header not found"), "internal error: header not found");
}

// Types 0, 1, 2 and 255 have a name of their own. The neighbours tried here, 254 and 7, fall back
// to the unknown type.
TEST(Messages, FileTypesAndTheirNames) {
    const std::pair<std::uint8_t, Msg> cases[] = {{0, Msg::DataType},        {1, Msg::ExecutableType},
                                                  {2, Msg::RelocatableType}, {255, Msg::DirectoryType},
                                                  {254, Msg::UnknownType},   {7, Msg::UnknownType}};
    for (const auto& [type, message] : cases) EXPECT_EQ(FileTypeMessage(type), message) << int{type};
    // The overloads taking a Msg and a plain number must reach the same row, so the enumerators
    // have to keep the catalogue's numbering.
    EXPECT_EQ(MessageText(kEnglish, Msg::RelocatableType), MessageText(kEnglish, 2));
    EXPECT_EQ(MessageText(kFrench, Msg::AboutProgram), MessageText(kFrench, 38));
}

// Values fill the "{}" marks from left to right and may be of mixed types: "3 fichiers" and 9 turn
// "{} sur {}" into "3 fichiers sur 9".
TEST(Bilingual, FormsTakeTheirValuesAndCountsTheirNoun) {
    const Bilingual form{"{} sur {}", "{} of {}"};
    EXPECT_EQ(Format(kFrench, form, "3 fichiers", 9), "3 fichiers sur 9");
    EXPECT_EQ(Format(kEnglish, form, std::string("3 files"), std::size_t{9}), "3 files of 9");
    EXPECT_EQ(Format(kEnglish, {"{} and {}", "{} and {}"}, 1), "1 and {}");  // a value short: the "{}" stays
    const std::tuple<std::uint8_t, std::uint64_t, const char*> counts[] = {
        {kEnglish, 0, "0 files"},  {kEnglish, 1, "1 file"},   {kEnglish, 2, "2 files"},
        {kFrench, 0, "0 fichier"}, {kFrench, 1, "1 fichier"}, {kFrench, 2, "2 fichiers"},
    };
    // The languages differ at zero: English takes the plural, "0 files", and French the singular,
    // "0 fichier". Both use the plural from 2 on.
    for (const auto& [language, n, text] : counts) EXPECT_EQ(Counted(language, n, kFileNoun), text);
}

// Both lists name the same items in the same order, and the order is part of the comparison. An
// item added to the window's table needs a row in each list at the same place. The '&' stands
// before the letter used as keyboard shortcut, which differs between the languages.
TEST(Captions, MainWindowTableInBothLanguages) {
    const std::vector<Caption> english = {
        {"menuFile", "&File"},
        {"mnuAbout", "About..."},
        {"mnuOpen", "&Open a QXL.WIN file"},
        {"mnuClose", "Close all QXL.WIN files"},
        {"mnuQuit", "&Quit"},
        {"mnuInfoFile", "File &information"},
        {"mnuViewFile", "&View file"},
        {"mnuExtractFile", "E&xtract file"},
        {"mnuCloseQWLA", "Close the QXL.WIN file"},
        {"mnuExtractOptions2", "Extraction options"},
        {"mnuExtractFolder", "Extract folder..."},
        {"mnuExtractZip", "Extract to ZIP..."},
        {"mnuCheckQWLA", "Check the QXL.WIN file"},
        {"mnuTvRootClose", "Close the QXL.WIN file"},
        {"mnuTvInfo", "File &information"},
        {"mnuTvView", "&View file"},
        {"mnuTvExtract", "E&xtract file"},
        {"mnuExtractOptions", "Extraction options"},
        {"mnuTvExtractFolder", "Extract folder..."},
        {"mnuTvExtractZip", "Extract to ZIP..."},
        {"mnuTvRootCheck", "Check the QXL.WIN file"},
        {"mnuAboutProgram", "the program"},
        {"mnuAboutAuthor", "the author"},
        {"mnuLangQlCharset", "QL character set"},
    };
    const std::vector<Caption> french = {
        {"menuFile", "&Fichier"},
        {"mnuAbout", "À propos..."},
        {"mnuOpen", "&Ouvrir un QXL.WIN"},
        {"mnuClose", "Tout fermer"},
        {"mnuQuit", "&Quitter"},
        {"mnuInfoFile", "&Info sur le fichier"},
        {"mnuViewFile", "&Voir le fichier"},
        {"mnuExtractFile", "&Extraire le fichier"},
        {"mnuCloseQWLA", "Fermer le QXL.WIN"},
        {"mnuExtractOptions2", "Options d'extraction"},
        {"mnuExtractFolder", "Extraire le dossier..."},
        {"mnuExtractZip", "Extraire en ZIP..."},
        {"mnuCheckQWLA", "Vérifier le fichier QXL.WIN"},
        {"mnuTvRootClose", "Fermer le QXL.WIN"},
        {"mnuTvInfo", "&Info sur le fichier"},
        {"mnuTvView", "&Voir le fichier"},
        {"mnuTvExtract", "&Extraire le fichier"},
        {"mnuExtractOptions", "Options d'extraction"},
        {"mnuTvExtractFolder", "Extraire le dossier..."},
        {"mnuTvExtractZip", "Extraire en ZIP..."},
        {"mnuTvRootCheck", "Vérifier le fichier QXL.WIN"},
        {"mnuAboutProgram", "du programme"},
        {"mnuAboutAuthor", "de l'auteur"},
        {"mnuLangQlCharset", "Jeu de caractères QL"},
    };
    EXPECT_EQ(MainWindowCaptions(kEnglish), english);
    EXPECT_EQ(MainWindowCaptions(kFrench), french);
    // An unknown language gives an empty list here, unlike MessageText, which answers with the
    // error text.
    EXPECT_TRUE(MainWindowCaptions(2).empty());

    EXPECT_EQ(InfoWindowStartCaption(kEnglish), "File/directory information");
    EXPECT_EQ(InfoWindowStartCaption(kFrench), "Information sur fichier/répertoire");
    EXPECT_EQ(LanguageOfTag(kFrenchItemTag), kFrench);
    EXPECT_EQ(LanguageOfTag(kEnglishItemTag), kEnglish);
    EXPECT_EQ(LanguageOfTag(0x100), kFrench);  // only the low 8 bits count
}

TEST(Charset, Windows1252RoundTripsEveryByte) {
    std::string all;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // The string includes the NUL byte and the five bytes to which Windows-1252 assigns no
    // character, such as 0x81. These have to survive the round trip as well.
    EXPECT_EQ(encodeWindows1252(decodeWindows1252(all)), all);
    // What Windows-1252 cannot hold, and broken UTF-8, become '?'.
    EXPECT_EQ(encodeWindows1252("\xE2\x82\xAC \xC5\x93 \xE2\x88\x9E \xF0\x9F\x98\x80"), "\x80 \x9C ? ?");
    // 0xC3 announces a two-byte character, but the text ends there. The lone byte becomes one '?'
    // and nothing is read past the end.
    EXPECT_EQ(encodeWindows1252("a\xC3"), "a?");
    // 0xC3 lacks its second byte, so it gives '?' and the "(" after it is kept. C0 80 is an
    // overlong form and ED A0 80 a surrogate, both invalid in UTF-8. They give one '?' per byte, 2
    // + 3 = 5.
    EXPECT_EQ(encodeWindows1252("\xC3(\xC0\x80\xED\xA0\x80"), "?(?????");
}

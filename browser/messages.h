// The bilingual message catalogue and the language in force.
//
// Texts are held as UTF-8; the one conversion to Windows-1252 bytes, where a
// byte string is needed, is encodeWindows1252 (container/charset.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "container/bilingual.h"

namespace ondrel {

// The messages of the catalogue, by name; each keeps its number, the row
// that holds it.
enum class Msg : std::uint8_t {
    DataType = 0,                // "data"
    ExecutableType = 1,          // "executable"
    RelocatableType = 2,         // "relogeable"
    DirectoryType = 3,           // "directory"
    UnknownType = 4,             // "unknown"
    Type = 5,                    // "Type"
    FileType = 6,                // "File type"
    Length = 7,                  // "Length"
    DataZoneLength = 8,          // "Lgth data zone"
    Truncated = 9,               // "truncated"
    HexView = 10,                // "hex view"
    BareText = 11,               // "bare text format"
    QuillText = 12,              // "Quill text format"
    UnableToWrite = 13,          // "Unable to write this file"
    ErrorWriting = 14,           // "Error in writing file"
    CouldNotFindOrOpen = 15,     // "Could not find or open file"
    UnableToOpen = 16,           // "Unable to open file"
    NotQxlRecognised = 17,       // "Not a QXL.WIN recognised file"
    ZerosWarning = 18,           // "This file contains zeros and may have been truncated"
    InternalError = 19,          // "internal error"
    EntryCount = 20,             // "Number of files & subdirectories"
    AtMost = 21,                 // "at most ", followed by a number
    RootDirectoryInfo = 22,      // "Information on the root directory :"
    MediumInfo = 23,             // "Information on the QXL.WIN (QLWA) file"
    Name = 24,                   // "Name"
    FullName = 25,               // "Full name"
    UpdateCheck = 26,            // "Update check"
    Bytes = 27,                  // "bytes"
    TotalSize = 28,              // "Total size"
    Free = 29,                   // "Free"
    ClusterSize = 30,            // "Cluster size"
    ClusterCount = 31,           // "Number of clusters"
    FreeClusterCount = 32,       // "Number of free clusters"
    QlFileInfo = 33,             // "QL file information"
    DataZoneSize = 34,           // "Data zone size"
    QLayDirectoryFull = 35,      // "Full QLay directory"
    ExtensionMissing = 36,       // "You must give a Q-emuLator extension, ..."
    InvalidExtractOptions = 37,  // "Internal error; please reset you extraction options then retry ..."
    AboutProgram = 38,           // the About box
};

// The language in force: 0 French, 1 English. Set to 1 by the main window's
// construction; changed only by its Language menu.
extern std::uint8_t CurrentLanguage;

// Message number in language; never fails (out-of-range numbers, a row out
// of order and an unknown language give the table's own error text).
const std::string& MessageText(std::uint8_t language, std::uint8_t number);

// One row of the catalogue: its own number and the two texts (UTF-8).
struct MessageRow {
    std::uint8_t number;
    std::string french;
    std::string english;
};

// The catalogue: 39 rows, row n holding message n.
std::span<const MessageRow> MessageTable();

// The text shown instead of a message when the table cannot give it.
inline constexpr const char* kIncorrectTranslationTable = "[internal error: incorrect translation table]";

// MessageText over any table: a number past its end, a row whose own number
// differs from its position, or a language other than 0 and 1 give
// kIncorrectTranslationTable.
const std::string& MessageTextIn(std::span<const MessageRow> table, std::uint8_t language, std::uint8_t number);

// Message m in language, and in CurrentLanguage.
inline const std::string& MessageText(std::uint8_t language, Msg m) {
    return MessageText(language, static_cast<std::uint8_t>(m));
}
inline const std::string& CurrentMessage(Msg m) { return MessageText(CurrentLanguage, m); }

// Message m, ": " and what it is about (a file name, a cause): "Unable to
// write this file: out/a.txt", "internal error: header not found".
std::string MessageWith(std::uint8_t language, Msg m, std::string_view detail);
inline std::string CurrentMessageWith(Msg m, std::string_view detail) {
    return MessageWith(CurrentLanguage, m, detail);
}

// The message that names a file type: DataType for 0, ExecutableType for 1,
// RelocatableType for 2, DirectoryType for 255, UnknownType otherwise.
Msg FileTypeMessage(std::uint8_t type);

}  // namespace ondrel

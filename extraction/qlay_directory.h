// qlay.dir: the file in which QLay keeps the QDOS headers of the files of a
// PC folder, a plain sequence of 64-byte records, each a QDOS header whose
// name field holds the PC file's name.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "container/directory.h"

namespace ondrel {

// Records this program writes lie at indices 0 to 158.
inline constexpr std::int32_t kMaxQLayRecords = 159;
inline constexpr const char* kQLayDirName = "qlay.dir";
inline constexpr const char* kInternalError = "internal error";
inline constexpr const char* kBadQLayIndex = "internal error/erreur interne: bad qlay.dir index";

// Names compared without regard to letter case: ASCII letters and the
// letters of Windows-1252. A name that is valid UTF-8 is read as UTF-8,
// any other as Windows-1252 bytes, so a name typed on this PC matches the
// same name recorded by a Windows program.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);
// The name's characters in lower case by the same rule: equal for names
// that SameNameIgnoringCase finds equal.
std::u32string FoldedName(std::string_view name);

// The name a qlay.dir record keeps of a PC name: its first 36 bytes, cut at
// a character boundary when the name is UTF-8 (so a record never holds half
// a character), else the first 36 bytes as they are.
std::string_view QLayRecordName(std::string_view name);

class QLayDirectory {
public:
    // Opens folder + "qlay.dir" for reading and writing, creating it empty
    // when missing. folder is empty or ends with a folder separator. When
    // the file cannot be opened or its size is not a multiple of 64, the
    // object holds no file (IsUsable() is false) and the file is untouched.
    explicit QLayDirectory(const std::string& folder);
    ~QLayDirectory();
    QLayDirectory(const QLayDirectory&) = delete;
    QLayDirectory& operator=(const QLayDirectory&) = delete;

    bool IsUsable() const { return usable_; }
    const std::string& Path() const { return path_; }
    std::int32_t RecordCount() const { return count_; }

    // Record i, 0 <= i < RecordCount(); another i raises "internal error".
    // A failed read raises message 13 with Path().
    QdosHeader ReadRecord(std::int32_t i);
    // Writes record i, 0 <= i <= RecordCount() (RecordCount() appends, and
    // the count grows), and flushes; another i raises "internal error". A
    // failed write raises message 14 with Path().
    void WriteRecord(std::int32_t i, const QdosHeader& record);

    struct FindResult {
        std::int32_t index = 0;
        bool found = false;
    };
    // The record in use whose name matches QLayRecordName(name) (found),
    // else the first free record, else RecordCount().
    FindResult FindName(std::string_view name);

    // Writes at i the header with QLayRecordName(name) in its name field,
    // padded with spaces. i beyond RecordCount() or 159 or more
    // raises kBadQLayIndex.
    void StoreEntry(std::int32_t i, const QdosHeader& header, std::string_view name);

private:
    std::string path_;
    std::fstream file_;
    bool usable_ = false;
    std::int32_t count_ = 0;
};

// The record that StoreEntry writes for header and name.
QdosHeader QLayRecord(const QdosHeader& header, std::string_view name);

}  // namespace ondrel

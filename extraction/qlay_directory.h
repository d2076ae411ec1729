// qlay.dir: the file in which QLay keeps the QDOS headers of the files of a
// PC folder, a plain sequence of 64-byte records, each a QDOS header whose
// name field holds the PC file's name.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "browser/messages.h"
#include "container/directory.h"
#include "extraction/output_file.h"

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
// The name's characters in lower case by the same rule, as UTF-8: equal for
// names that SameNameIgnoringCase finds equal. (UTF-8 rather than one
// char32_t a character: the names of a folder of 60,000 files are kept as
// such keys while it is named, and most fit in a string's own bytes.)
std::string FoldedName(std::string_view name);

// The name a qlay.dir record keeps of a PC name: its first 36 bytes, cut at
// a character boundary when the name is UTF-8 (so a record never holds half
// a character), else the first 36 bytes as they are.
std::string_view QLayRecordName(std::string_view name);

// One folder's qlay.dir, read once when opened: its records are kept and
// searched in memory, and each record stored is written in place at once.
class QLayDirectory {
public:
    // Opens folder + "qlay.dir" for reading and writing, creating it empty
    // when missing, and reads all its records. folder is empty or ends with a
    // folder separator. When the file is a symbolic link (Refusal() ErrorWriting), or
    // cannot be opened or read, or is no plain file, or its size is not a
    // multiple of 64 (Refusal() UnableToWrite), the object holds no file (IsUsable() is
    // false) and the file is untouched.
    explicit QLayDirectory(const std::string& folder);
    // The same inside an open folder, the file named relative to it (never
    // through a link). Inside a tree a FIFO, device or socket at the name is
    // refused as a link is (Refusal() ErrorWriting).
    explicit QLayDirectory(const OutputFolder& folder);
    // A qlay.dir held in memory alone, starting empty: what the exports into
    // a new folder would write there, without a file (a mount serves it).
    struct InMemory {};
    explicit QLayDirectory(InMemory);
    ~QLayDirectory();
    QLayDirectory(const QLayDirectory&) = delete;
    QLayDirectory& operator=(const QLayDirectory&) = delete;

    bool IsUsable() const { return fd_ >= 0 || inMemory_; }
    // The message that tells why the file is not usable, when it is not.
    Msg Refusal() const { return refusal_; }
    const std::string& Path() const { return path_; }
    std::int32_t RecordCount() const { return static_cast<std::int32_t>(records_.size()); }

    // Record i, 0 <= i < RecordCount(); another i raises "internal error".
    QdosHeader ReadRecord(std::int32_t i) const;
    // Writes record i in place, 0 <= i <= RecordCount() (RecordCount()
    // appends, and the count grows); another i raises "internal error". A
    // failed write raises message 14 with Path() and leaves the other
    // records, the count and the file's size as they were.
    void WriteRecord(std::int32_t i, const QdosHeader& record);

    // From now on records are kept in memory and written out together by
    // Flush (a tree extraction writes each folder's qlay.dir once).
    void DeferWrites() { deferred_ = true; }
    // Writes the records changed since the last Flush in one write; a
    // failure raises message 14 with Path() (NoSpaceError for a full disk)
    // and leaves the file a whole number of records.
    void Flush();

    struct FindResult {
        std::int32_t index = 0;
        bool found = false;
    };
    // The first record in use whose name matches QLayRecordName(name)
    // without regard to letter case (found), else the first free record,
    // else RecordCount().
    FindResult FindName(std::string_view name) const;

    // Writes at i the header with QLayRecordName(name) in its name field,
    // padded with spaces. i beyond RecordCount() or 159 or more
    // raises kBadQLayIndex.
    void StoreEntry(std::int32_t i, const QdosHeader& header, std::string_view name);

    // The QLay step of an export: the record for name replaces the record in
    // use of the same name, else takes the first free record, else is
    // appended. An index of 159 or more raises message 35 with Path() and
    // changes nothing.
    void Record(const QdosHeader& header, std::string_view name);

    // The file's bytes: the records in order.
    std::vector<std::uint8_t> Bytes() const;

private:
    void openAt(int dirfd, bool specialIsLink);
    void index(std::int32_t i);
    void unindex(std::int32_t i);

    std::string path_;
    int fd_ = -1;
    bool inMemory_ = false;
    Msg refusal_ = Msg::UnableToWrite;
    std::vector<QdosHeader> records_;
    // Folded name of every record in use -> the first record holding it.
    std::unordered_map<std::string, std::int32_t> byName_;
    std::set<std::int32_t> free_;
    bool deferred_ = false;
    std::int32_t dirtyFrom_ = 0;  // the records changed and not yet written: [dirtyFrom_, dirtyTo_)
    std::int32_t dirtyTo_ = 0;
    std::int32_t onDisk_ = 0;  // the records the file holds
};

// The qlay.dir files of the folders one extraction writes into, each opened
// and read once and kept until it is closed (or the object goes).
class QLayDirectories {
public:
    // With deferWrites, each qlay.dir is written once, when it is closed.
    explicit QLayDirectories(bool deferWrites = false) : deferWrites_(deferWrites) {}
    // The qlay.dir of folder (empty, or ending with a folder separator),
    // opened on first use; it may be unusable.
    QLayDirectory& Open(const std::string& folder);
    // The qlay.dir of an open folder (by its path), opened on first use.
    QLayDirectory& Open(const OutputFolder& folder);
    // Closes the qlay.dir of folder, writing what was deferred (its errors
    // are raised once the file is closed); it is read afresh if opened again.
    void Close(const std::string& folder);

private:
    bool deferWrites_ = false;
    std::unordered_map<std::string, std::unique_ptr<QLayDirectory>> open_;
};

// The record that StoreEntry writes for header and name.
QdosHeader QLayRecord(const QdosHeader& header, std::string_view name);

}  // namespace ondrel

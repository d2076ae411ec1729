/*
 * Keeps a folder's qlay.dir as an array of records in memory, with two indexes over it: folded
 * names to the first record holding each, and the set of free slots. Opening checks and reads the
 * whole file, so lookups need no disk access. A stored record goes through WriteRecord, which
 * updates array and indexes together and either writes the file at once or widens a dirty range
 * for Flush. The indexes stay true only while a record is replaced between unindex and index.
 * QLayDirectories shares one such object per folder path until Close flushes and drops it.
 */
#include "extraction/qlay_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "container/bytes.h"
#include "container/charset.h"
#include "container/error.h"
#include "container/posix_io.h"
#include "extraction/export_file.h"
#include "extraction/options.h"

namespace ondrel {

namespace {

constexpr std::size_t kNameOffset = 16;

// The name's code points when it is well-formed UTF-8; false otherwise.
bool utf8CodePoints(std::string_view name, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < name.size();) {
        // The call itself moves i past the character; the loop has no step of its own.
        const std::optional<char32_t> cp = decodeUtf8At(name, i);
        if (!cp) return false;
        out.push_back(*cp);
    }
    return true;
}

// The name's characters: as UTF-8 when the whole name is well-formed
// UTF-8, else as Windows-1252 bytes.
std::u32string characters(std::string_view name) {
    std::u32string out;
    if (utf8CodePoints(name, out)) return out;
    const std::string utf8 = decodeWindows1252(name);
    // A name that fails as UTF-8 part way leaves its first characters in out.
    out.clear();
    for (std::size_t k = 0; k < utf8.size();) out.push_back(decodeUtf8At(utf8, k).value_or(U'\uFFFD'));
    return out;
}

char32_t lowerCase(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    // À (0xC0) becomes à (0xE0); × (0xD7) would wrongly become ÷ (0xF7). The cases below are
    // letters whose lower case is not 0x20 away.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // À..Þ, not ×
    switch (c) {
        case 0x0160: return 0x0161;  // Š
        case 0x0152: return 0x0153;  // Œ
        case 0x017D: return 0x017E;  // Ž
        case 0x0178: return 0x00FF;  // Ÿ
        default: return c;
    }
}

}  // namespace

std::string_view QLayRecordName(std::string_view name) {
    if (name.size() <= QdosHeader::kNameField) return name;
    std::u32string ignored;
    if (utf8CodePoints(name, ignored)) return Utf8Prefix(name, QdosHeader::kNameField);
    return name.substr(0, QdosHeader::kNameField);
}

std::string FoldedName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char32_t c : characters(name)) appendUtf8(out, lowerCase(c));
    return out;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) { return FoldedName(a) == FoldedName(b); }

QdosHeader QLayRecord(const QdosHeader& header, std::string_view name) {
    QdosHeader record = header;
    const std::string_view stored = QLayRecordName(name);
    std::uint8_t* field = record.bytes().data() + kNameOffset;
    // Spaces first, so a shorter name leaves nothing of the header's own name behind it; the copy
    // fits because QLayRecordName keeps at most 36 bytes.
    std::memset(field, ' ', QdosHeader::kNameField);
    std::memcpy(field, stored.data(), stored.size());
    putBe16(record.bytes().data() + 14, static_cast<std::uint16_t>(stored.size()));
    return record;
}

QLayDirectory::QLayDirectory(const std::string& folder) : path_(folder + kQLayDirName) {
    const int dirfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return;
    openAt(dirfd, false);
    ::close(dirfd);
}

QLayDirectory::QLayDirectory(const OutputFolder& folder) : path_(folder.PathOf(kQLayDirName)) {
    openAt(folder.Fd(), true);
}

void QLayDirectory::openAt(int dirfd, bool specialIsLink) {
    // Non-blocking: a FIFO at the name must not hold the run up.
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::openat(dirfd, kQLayDirName, kFlags);
    // O_EXCL makes this fail if something appeared at the name since the first open, so only a
    // file made here is accepted.
    if (fd < 0 && errno == ENOENT) fd = ::openat(dirfd, kQLayDirName, kFlags | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        // With O_NOFOLLOW, a symbolic link at the name gives ELOOP.
        refusal_ = errno == ELOOP ? Msg::ErrorWriting : Msg::UnableToWrite;
        return;
    }
    refusal_ = Msg::UnableToWrite;
    struct stat st {};
    // A size of 130 is refused, for example, as 2 bytes are left over after two records; the count
    // must also fit the int32 indices.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size % 64 != 0 ||
        st.st_size / 64 > std::numeric_limits<std::int32_t>::max()) {
        if (specialIsLink && ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            refusal_ = Msg::ErrorWriting;
        }
        ::close(fd);
        return;
    }
    // Writes wait for the file system again, as for any plain file.
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The whole file in one read (a few, should the system cut it short).
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    // Fewer bytes than fstat announced means a failed read or a file that shrank meanwhile; a
    // partial directory is not used.
    if (PreadFull(fd, bytes.data(), bytes.size(), 0) < bytes.size()) {
        ::close(fd);
        return;
    }
    onDisk_ = static_cast<std::int32_t>(bytes.size() / 64);
    records_.reserve(bytes.size() / 64);
    for (std::size_t at = 0; at < bytes.size(); at += 64) {
        records_.emplace_back(bytes.data() + at);
        index(static_cast<std::int32_t>(records_.size() - 1));
    }
    // Set last: IsUsable() turns true only once all the records are loaded and indexed, and each
    // earlier return leaves the object without a file.
    fd_ = fd;
}

QLayDirectory::QLayDirectory(InMemory) : path_(kQLayDirName), inMemory_(true) {}

QLayDirectory::~QLayDirectory() {
    if (dirtyTo_ > dirtyFrom_) {
        try {
            Flush();
        } catch (const std::exception&) {
            // Closing without a caller to tell: the records stay unwritten.
        }
    }
    if (fd_ >= 0) ::close(fd_);
}

void QLayDirectory::Flush() {
    if (dirtyTo_ <= dirtyFrom_ || inMemory_ || fd_ < 0) return;
    const std::int32_t from = dirtyFrom_;
    const std::int32_t to = dirtyTo_;
    // Cleared before the write, so after a failure neither a later Flush nor the destructor tries
    // the same range again.
    dirtyFrom_ = dirtyTo_ = 0;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(to - from) * QdosHeader::kSize);
    for (std::int32_t k = from; k < to; ++k) {
        const auto& record = records_[static_cast<std::size_t>(k)].bytes();
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    const std::uint64_t offset = static_cast<std::uint64_t>(from) * 64;
    if (!PwriteFull(fd_, bytes.data(), bytes.size(), offset)) {
        // Saved because ftruncate may change errno. With 5 records on disk and a dirty range of 3
        // to 6, a failed write cuts the file back to max(3, 5) = 5 records, 320 bytes.
        const int error = errno;
        // Records appended that did not all fit are cut off again.
        if (to > onDisk_) (void)::ftruncate(fd_, static_cast<off_t>(std::max(from, onDisk_)) * 64);
        RaiseWriteError(path_, error);
    }
    onDisk_ = std::max(onDisk_, to);
}

void QLayDirectory::index(std::int32_t i) {
    const QdosHeader& record = records_[static_cast<std::size_t>(i)];
    if (IsEmptyEntry(record)) {
        free_.insert(i);
        return;
    }
    const auto [at, added] = byName_.emplace(FoldedName(EntryName(record)), i);
    // Records can be written in any order, so a lower index takes the name over from a higher one.
    if (!added && i < at->second) at->second = i;
}

void QLayDirectory::unindex(std::int32_t i) {
    const QdosHeader& record = records_[static_cast<std::size_t>(i)];
    if (IsEmptyEntry(record)) {
        free_.erase(i);
        return;
    }
    const std::string key = FoldedName(EntryName(record));
    const auto at = byName_.find(key);
    // Another record is the name's first holder, so the map has nothing to change.
    if (at == byName_.end() || at->second != i) return;
    // The name's first record goes: a later record of the same name (made
    // elsewhere) takes its place.
    byName_.erase(at);
    // The search can start after i, since i was the first record of that name.
    for (std::size_t k = static_cast<std::size_t>(i) + 1; k < records_.size(); ++k) {
        if (!IsEmptyEntry(records_[k]) && FoldedName(EntryName(records_[k])) == key) {
            byName_.emplace(key, static_cast<std::int32_t>(k));
            return;
        }
    }
}

QdosHeader QLayDirectory::ReadRecord(std::int32_t i) const {
    if (!IsUsable() || i < 0 || i >= RecordCount()) throw QlwaError(kInternalError);
    return records_[static_cast<std::size_t>(i)];
}

void QLayDirectory::WriteRecord(std::int32_t i, const QdosHeader& record) {
    if (!IsUsable() || i < 0 || i > RecordCount()) throw QlwaError(kInternalError);
    const bool appending = i == RecordCount();
    const off_t offset = static_cast<off_t>(i) * 64;
    // One range covers all pending changes: after writes at 3 and 7 it is 3 to 7, and Flush
    // rewrites 4 to 6 from memory too. Disk errors then surface in Flush, not here.
    if (deferred_ && !inMemory_) {
        if (dirtyTo_ <= dirtyFrom_) {
            dirtyFrom_ = i;
            dirtyTo_ = i + 1;
        } else {
            dirtyFrom_ = std::min(dirtyFrom_, i);
            dirtyTo_ = std::max(dirtyTo_, i + 1);
        }
    } else if (!inMemory_ && !PwriteFull(fd_, record.data(), QdosHeader::kSize, static_cast<std::uint64_t>(offset))) {
        const int error = errno;
        // An appended record that did not fit is cut off again, so the
        // file stays a whole number of records.
        if (appending) (void)::ftruncate(fd_, offset);
        // Raised before records_ and the indexes are touched, so memory does not show a record the
        // file lacks.
        RaiseWriteError(path_, error);
    }
    if (!deferred_ && !inMemory_) onDisk_ = std::max(onDisk_, i + 1);
    if (appending) {
        records_.push_back(record);
    } else {
        // Must come before the assignment: unindex finds the name or free slot to drop from the
        // old record's contents.
        unindex(i);
        records_[static_cast<std::size_t>(i)] = record;
    }
    index(i);
}

QLayDirectory::FindResult QLayDirectory::FindName(std::string_view name) const {
    // The name is cut before folding, as stored names are, so two long names with the same first
    // 36 bytes meet in one record.
    const auto at = byName_.find(FoldedName(QLayRecordName(name)));
    if (at != byName_.end()) return {at->second, true};
    // The set is ordered, so its first element is the lowest free slot.
    return {free_.empty() ? RecordCount() : *free_.begin(), false};
}

void QLayDirectory::StoreEntry(std::int32_t i, const QdosHeader& header, std::string_view name) {
    if (i < 0 || i > RecordCount() || i >= kMaxQLayRecords) throw QlwaError(kBadQLayIndex);
    WriteRecord(i, QLayRecord(header, name));
}

void QLayDirectory::Record(const QdosHeader& header, std::string_view name) {
    const std::int32_t i = FindName(name).index;
    // Tested here so that a full directory gives message 35 rather than StoreEntry's internal
    // error. A name found at 159 or beyond is refused as well.
    if (i >= kMaxQLayRecords) RaiseFileError(Msg::QLayDirectoryFull, path_);
    StoreEntry(i, header, name);
}

std::vector<std::uint8_t> QLayDirectory::Bytes() const {
    std::vector<std::uint8_t> out;
    out.reserve(records_.size() * QdosHeader::kSize);
    for (const QdosHeader& record : records_) out.insert(out.end(), record.bytes().begin(), record.bytes().end());
    return out;
}

QLayDirectory& QLayDirectories::Open(const std::string& folder) {
    // The map holds pointers, so a returned reference outlasts later Opens, until Close. An
    // unusable directory is kept too, and not tried again before then.
    std::unique_ptr<QLayDirectory>& slot = open_[folder];
    if (!slot) {
        slot = std::make_unique<QLayDirectory>(folder);
        if (deferWrites_) slot->DeferWrites();
    }
    return *slot;
}

QLayDirectory& QLayDirectories::Open(const OutputFolder& folder) {
    std::unique_ptr<QLayDirectory>& slot = open_[folder.Path()];
    if (!slot) {
        slot = std::make_unique<QLayDirectory>(folder);
        if (deferWrites_) slot->DeferWrites();
    }
    return *slot;
}

void QLayDirectories::Close(const std::string& folder) {
    const auto at = open_.find(folder);
    if (at == open_.end()) return;
    const std::unique_ptr<QLayDirectory> directory = std::move(at->second);
    // Taken out of the map before Flush, which may throw: the entry is gone either way, and the
    // local pointer closes the file on leaving.
    open_.erase(at);
    directory->Flush();
}

}  // namespace ondrel

/*
 * Writes output files through descriptors of open folders, using a 64 KiB buffer, and decides at
 * open time how the result will reach its final name. open() picks one of four kinds (in place,
 * unnamed, replacing, special), and Commit(), linkUnnamed() and discard() later act on that kind.
 * Data goes through Write() and WriteAt() into the buffer, then to the descriptor, and Commit()
 * flushes, sets the time, closes and, where needed, links or renames. Until Commit() has reached
 * its end the destructor undoes the work. A global table of atomic slots points at the names in
 * progress, so that a signal handler or exit() can unlink them.
 */
#include "extraction/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "browser/messages.h"
#include "container/bilingual.h"
#include "container/posix_io.h"
#include "extraction/export_file.h"

namespace ondrel {

namespace {

// Writes smaller than this are gathered before they reach the file.
constexpr std::size_t kBufferSize = std::size_t{64} << 10;
// Temporary names tried before giving up with message 13.
constexpr int kNameAttempts = 64;

constexpr Bilingual kNoSpace{"plus de place sur le disque", "no space left on device"};
constexpr Bilingual kLinkRefused{"lien symbolique, non suivi", "a symbolic link, not followed"};
constexpr Bilingual kSpecialRefused{"ni fichier ni dossier ordinaire", "not a plain file or folder"};
constexpr Bilingual kExists{"{} existe déjà et n'est pas remplacé", "{} exists and is not replaced"};

bool isNoSpace(int error) { return error == ENOSPC || error == EDQUOT; }

// An empty folder stays empty: PathOf("a") then gives "a", where an added separator would turn it
// into "/a" at the root. "out" becomes "out/", and "out/" stays as it is.
std::string withSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    return folder;
}

// Gives 16 hex digits, with the 17th byte of the buffer for the terminating null. Each thread has
// its own generator, so no lock is needed. A repeated value does no harm, since callers create the
// name exclusively and try another on EEXIST.
std::string randomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

// Message 14 with the path and why nothing is written through what is there.
[[noreturn]] void refuse(const std::string& path, const Bilingual& why) {
    throw QlwaError(CurrentMessageWith(Msg::ErrorWriting, path) + ": " + std::string(why.in(CurrentLanguage)));
}

// For failures before any data is written, hence message 13 where RaiseWriteError uses 14. A full
// disk is sorted out first, so that it surfaces as NoSpaceError from either function.
[[noreturn]] void unableToWrite(const std::string& path, int error) {
    if (isNoSpace(error)) throw NoSpaceError(path);
    RaiseFileError(Msg::UnableToWrite, path, error);  // with the system's reason
}

// The files being written, for RemoveOpenTemporaryFiles; each slot holds
// one (or null). Beyond this many at once a file is not tracked.
constexpr std::size_t kTrackedFiles = 64;
std::array<std::atomic<const OutputFile::Tracked*>, kTrackedFiles> openFiles{};

// Read when a file is opened, so a change affects later files; one already open keeps the method
// recorded in its kind_.
std::atomic<NewFileMethod> newFileMethod{NewFileMethod::InPlace};

}  // namespace

NoSpaceError::NoSpaceError(const std::string& path)
    : QlwaError(CurrentMessageWith(Msg::ErrorWriting, path) + ": " + std::string(kNoSpace.in(CurrentLanguage))) {}

ExistsError::ExistsError(const std::string& path) : QlwaError(Format(CurrentLanguage, kExists, path)) {}

void RaiseWriteError(const std::string& path, int error) {
    if (isNoSpace(error)) throw NoSpaceError(path);
    RaiseFileError(Msg::ErrorWriting, path, error);  // with the system's reason
}

void SetNewFileMethod(NewFileMethod method) { newFileMethod = method; }
NewFileMethod CurrentNewFileMethod() { return newFileMethod; }

// Slots are left filled, so a later discard() may unlink the same name again and simply find
// nothing. The descriptor and the name behind a slot must stay valid for as long as the slot
// points at them.
void RemoveOpenTemporaryFiles() noexcept {
    for (auto& slot : openFiles) {
        if (const OutputFile::Tracked* t = slot.load()) ::unlinkat(t->dirfd, t->name, 0);
    }
}

// --- OutputFolder ---

OutputFolder OutputFolder::Open(const std::string& path, bool make) {
    if (make && !path.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        // Other failures are passed over here because the open below meets them too and reports
        // its own reason.
        if (ec && isNoSpace(ec.value())) throw NoSpaceError(path);
    }
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // The system's reason, and for a folder that is not there, that folder.
        const int error = errno;
        // Trailing separators are dropped for the message, "a/b//" being shown as "a/b", while a
        // lone "/" is kept.
        std::string shown = path.empty() ? "." : path;
        while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
        throw QlwaError(CurrentMessageWith(Msg::UnableToWrite, shown),
                        error == ENOENT ? Format(CurrentLanguage,
                                                 {"le dossier {} n'existe pas", "the folder {} does not exist"}, shown)
                                        : SystemErrorText(error, CurrentLanguage));
    }
    return OutputFolder(fd, withSeparator(path));
}

OutputFolder OutputFolder::Sub(std::string_view name, bool* made) const {
    const std::string own(name);
    const std::string path = PathOf(name);
    if (made) *made = false;
    // Creating first and looking afterwards leaves no gap between a check and the creation. EEXIST
    // says only that something has the name; the openat below decides whether it is a real folder.
    if (::mkdirat(fd_, own.c_str(), 0777) == 0) {
        if (made) *made = true;
    } else if (errno != EEXIST) {
        unableToWrite(path, errno);
    }
    const int fd = ::openat(fd_, own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // The errno of an open with both O_DIRECTORY and O_NOFOLLOW does not reliably tell a link
        // from a plain file, so the object itself is examined to choose the message.
        struct stat st {};
        if (::fstatat(fd_, own.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            refuse(path, kLinkRefused);
        }
        RaiseFileError(Msg::UnableToWrite, path);
    }
    return OutputFolder(fd, path + '/');
}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    // The source gives up the descriptor, otherwise both destructors would close the same number.
    other.fd_ = -1;
}

OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept {
    // Without this test a self-assignment would close the descriptor and then keep it.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

OutputFolder::~OutputFolder() {
    if (fd_ >= 0) ::close(fd_);
}

// The access time is left alone and a failure is ignored. Creating, renaming or removing an entry
// updates a folder's time again, so this belongs after the last change to its contents.
void OutputFolder::SetModified(std::int64_t unixTime) const {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(unixTime), 0}};
    (void)::futimens(fd_, times);
}

// --- OutputFile ---

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    const TargetParts parts = SplitTargetPath(path_);
    try {
        ownFolder_ = std::make_unique<OutputFolder>(OutputFolder::Open(parts.folder, false));
    } catch (const QlwaError& error) {
        // Open() names the folder in its message; the error is raised again with the file's full
        // path, keeping the reason.
        throw QlwaError(CurrentMessageWith(Msg::UnableToWrite, path_), error.reason());
    }
    folder_ = ownFolder_.get();
    name_ = parts.name;
    WriteRules rules;
    // This also keeps open() away from the unnamed method, which would not notice a device or pipe
    // at the name until Commit().
    rules.refuseSpecial = false;
    open(rules);
}

OutputFile::OutputFile(const OutputFolder& folder, std::string name, const WriteRules& rules)
    : folder_(&folder), name_(std::move(name)), path_(folder.PathOf(name_)) {
    // The initialisers above rely on the order in which the members are declared: name_ is filled
    // before path_ is built from it.
    open(rules);
}

void OutputFile::startTracking(const std::string& name) {
    // A program that exits while a file is being written (a window closed
    // by a signal from within a run) leaves no partial file either.
    static const bool atExit = std::atexit([] { RemoveOpenTemporaryFiles(); }) == 0;
    (void)atExit;
    // Keeps a pointer into the string, not a copy, so name must be name_ or temporary_ and must
    // not change until stopTracking(). With all 64 slots taken the loop below stores nothing, but
    // tracked_ is still set and discard() still removes the file.
    tracked_ = {folder_->Fd(), name.c_str()};
    for (auto& slot : openFiles) {
        const Tracked* empty = nullptr;
        if (slot.compare_exchange_strong(empty, &tracked_)) return;
    }
}

void OutputFile::stopTracking() {
    for (auto& slot : openFiles) {
        const Tracked* expected = &tracked_;
        // Matching on this object's own address clears its slot and no other; a file that found no
        // free slot matches nothing.
        if (slot.compare_exchange_strong(expected, nullptr)) return;
    }
}

void OutputFile::open(const WriteRules& rules) {
    modified_ = rules.modified;
    const int dirfd = folder_->Fd();
    if (name_.empty()) RaiseFileError(Msg::UnableToWrite, path_);
    if (rules.refuseSpecial && CurrentNewFileMethod() == NewFileMethod::Unnamed) {
        // An unnamed file needs no tracking, as the system frees it when its descriptor closes.
        // Whatever already stands at name_ is first met in linkUnnamed().
        fd_ = ::openat(dirfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            kind_ = Kind::Unnamed;
            replace_ = rules.replace;
            buffer_.reserve(kBufferSize);
            return;
        }
        // A file system without unnamed files: the file is made in place.
    }
    // O_EXCL makes the existence check and the creation one step, so success proves that this
    // object made the file and may later remove it. Tracking starts only after that.
    fd_ = ::openat(dirfd, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        kind_ = Kind::InPlace;
        startTracking(name_);
    } else if (errno == EEXIST) {
        openExisting(rules);
    } else {
        unableToWrite(path_, errno);
    }
    buffer_.reserve(kBufferSize);
}

// Reached when the exclusive creation met an existing name. Links and folders are turned away
// whatever the rules say, then special files are handled, and only a regular file gets as far as
// the replace rule.
void OutputFile::openExisting(const WriteRules& rules) {
    const int dirfd = folder_->Fd();
    struct stat st {};
    if (::fstatat(dirfd, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) RaiseFileError(Msg::UnableToWrite, path_);
    if (S_ISLNK(st.st_mode)) refuse(path_, kLinkRefused);
    if (S_ISDIR(st.st_mode)) RaiseFileError(Msg::UnableToWrite, path_);
    if (!S_ISREG(st.st_mode)) {
        if (rules.refuseSpecial) refuse(path_, kSpecialRefused);
        // A device or a pipe the user named: written in place.
        fd_ = ::openat(dirfd, name_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0) {
            // The name was no link at the fstatat above, so ELOOP means that one took its place in
            // between.
            if (errno == ELOOP) refuse(path_, kLinkRefused);
            RaiseFileError(Msg::UnableToWrite, path_);
        }
        // Returns without tracking, so discard() closes the descriptor but does not unlink a
        // device or pipe that this object did not create.
        kind_ = Kind::Special;
        return;
    }
    if (!rules.replace) throw ExistsError(path_);
    const mode_t mode = st.st_mode & 0777;
    // Only a name already taken leads to another try; any other error ends the loop at once.
    // Candidates lie in the target's own folder because a rename cannot cross file systems.
    for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
        const std::string candidate = ".ondrel-" + randomSuffix() + ".tmp";
        fd_ = ::openat(dirfd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            temporary_ = candidate;
        } else if (errno != EEXIST) {
            unableToWrite(path_, errno);
        }
    }
    if (fd_ < 0) RaiseFileError(Msg::UnableToWrite, path_);
    kind_ = Kind::Replacing;
    // Tracks the temporary name, so that a cleanup cannot touch the earlier file still standing at
    // name_.
    startTracking(temporary_);
    // The earlier file's permissions carry over to the file that replaces it.
    (void)::fchmod(fd_, mode);
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // A null name means there is nothing to remove: a special file, an unnamed one not yet linked,
    // or a file already discarded.
    if (tracked_.name != nullptr) {
        ::unlinkat(tracked_.dirfd, tracked_.name, 0);
        // Must come before temporary_ is cleared below, since the slot leads to that string's
        // characters.
        stopTracking();
        tracked_ = {};
    }
    temporary_.clear();
}

// flushed_ is the file offset at which the buffer begins. It counts appended bytes alone, and
// WriteAt() depends on it to find data still in memory.
void OutputFile::writeOut(const std::uint8_t* data, std::size_t n) {
    if (!WriteFull(fd_, data, n)) RaiseWriteError(path_, errno);
    flushed_ += n;
}

void OutputFile::flushBuffer() {
    if (buffer_.empty()) return;
    writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void OutputFile::Write(const std::uint8_t* data, std::size_t n) {
    if (committed_ || fd_ < 0) RaiseFileError(Msg::ErrorWriting, path_);
    // With 60000 bytes held, 10000 more would exceed 65536, so the 60000 are written out and the
    // 10000 start a new buffer. After a flush, a block of 65536 or more goes straight to the file
    // without being copied.
    if (buffer_.size() + n <= kBufferSize) {
        buffer_.insert(buffer_.end(), data, data + n);
        return;
    }
    flushBuffer();
    if (n < kBufferSize) {
        buffer_.insert(buffer_.end(), data, data + n);
    } else {
        writeOut(data, n);
    }
}

void OutputFile::Write(std::string_view bytes) {
    Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void OutputFile::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
    if (committed_ || fd_ < 0) RaiseFileError(Msg::ErrorWriting, path_);
    // With flushed_ at 65536 and 100 bytes buffered, 8 bytes for offset 65540 fall at buffer
    // position 4 and end at 12, so they are changed in memory. A range that starts before flushed_
    // or runs past the buffer takes the path below.
    if (offset >= flushed_ && offset - flushed_ + n <= buffer_.size()) {
        // Still in the buffer: filled in there.
        std::memcpy(buffer_.data() + (offset - flushed_), data, n);
        return;
    }
    // The flush comes first so that buffered bytes cannot later overwrite the patch. pwrite leaves
    // the file position alone, so the next append still continues at the end.
    flushBuffer();
    while (n > 0) {
        const ssize_t done = ::pwrite(fd_, data, n, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) RaiseWriteError(path_, done < 0 ? errno : EIO);
        data += done;
        n -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
}

// Gives the unnamed file its name. linkat does not overwrite, so a free name is taken in one step
// and EEXIST leads to the same checks as openExisting(). AT_SYMLINK_FOLLOW is needed because the
// /proc entry is itself a link to the open file.
void OutputFile::linkUnnamed() {
    const int dirfd = folder_->Fd();
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
    if (::linkat(AT_FDCWD, proc, dirfd, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
    if (errno != EEXIST) RaiseWriteError(path_, errno);
    // The name exists: the rules for an existing file, then a temporary name
    // renamed over it.
    struct stat st {};
    if (::fstatat(dirfd, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) RaiseFileError(Msg::ErrorWriting, path_);
    if (S_ISLNK(st.st_mode)) refuse(path_, kLinkRefused);
    if (S_ISDIR(st.st_mode)) RaiseFileError(Msg::UnableToWrite, path_);
    if (!S_ISREG(st.st_mode)) refuse(path_, kSpecialRefused);
    if (!replace_) throw ExistsError(path_);
    (void)::fchmod(fd_, st.st_mode & 0777);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string candidate = ".ondrel-" + randomSuffix() + ".tmp";
        if (::linkat(AT_FDCWD, proc, dirfd, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = candidate;
            startTracking(temporary_);
            // From here Commit() treats the file like any other replacement and renames it over
            // name_.
            kind_ = Kind::Replacing;
            return;
        }
        if (errno != EEXIST) RaiseWriteError(path_, errno);
    }
    RaiseFileError(Msg::ErrorWriting, path_);
}

void OutputFile::Commit() {
    if (committed_ || fd_ < 0) RaiseFileError(Msg::ErrorWriting, path_);
    flushBuffer();
    // Set after the flush, since a later write would move the time again, and before the close,
    // since it works on the descriptor. A device or pipe keeps its own time.
    if (modified_ != WriteRules::kNoTime && kind_ != Kind::Special) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modified_), 0}};
        (void)::futimens(fd_, times);
    }
    if (kind_ == Kind::Unnamed) linkUnnamed();
    const int fd = fd_;
    // Cleared before the close so that discard() cannot close the number a second time, when it
    // may already belong to another file.
    fd_ = -1;
    if (::close(fd) != 0) {
        // A kind still Unnamed was linked directly under its final name and is not tracked, so it
        // has to be removed here; the other kinds that need removal are left to discard().
        if (kind_ == Kind::Unnamed) ::unlinkat(folder_->Fd(), name_.c_str(), 0);
        RaiseWriteError(path_, errno);
    }
    if (kind_ == Kind::Replacing) {
        const int dirfd = folder_->Fd();
        // A link planted while the data was written is refused all the same.
        struct stat st {};
        if (::fstatat(dirfd, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            refuse(path_, kLinkRefused);
        }
        // The rename swaps the files in one step, so a reader sees either the old content or the
        // new. If it fails, committed_ is still false and the destructor removes the temporary
        // file.
        if (::renameat(dirfd, temporary_.c_str(), dirfd, name_.c_str()) != 0) RaiseWriteError(path_, errno);
    }
    if (tracked_.name != nullptr) {
        stopTracking();
        tracked_ = {};
    }
    temporary_.clear();
    // Set last, so that an exception from any step above still leads to discard(). Afterwards
    // Write(), WriteAt() and a second Commit() raise message 14.
    committed_ = true;
}

// An exception from Write() or Commit() destroys out uncommitted, which triggers the cleanup.
void WriteWholeFile(const std::string& path, std::string_view bytes) {
    OutputFile out(path);
    out.Write(bytes);
    out.Commit();
}

}  // namespace ondrel

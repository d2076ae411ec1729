#include "extraction/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "container/posix_io.h"
#include "extraction/export_file.h"

namespace ondrel {

namespace {

// Writes smaller than this are gathered before they reach the file.
constexpr std::size_t kBufferSize = std::size_t{64} << 10;
// Temporary names tried before giving up with message 13.
constexpr int kNameAttempts = 64;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string randomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

// The temporary files being written, for RemoveOpenTemporaryFiles; each
// slot holds the name of one (or null). Beyond this many at once a file is
// not tracked.
constexpr std::size_t kTrackedFiles = 64;
std::array<std::atomic<const char*>, kTrackedFiles> openTemporaries{};

void track(const char* name) {
    for (auto& slot : openTemporaries) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, name)) return;
    }
}

void untrack(const char* name) {
    for (auto& slot : openTemporaries) {
        const char* expected = name;
        if (slot.compare_exchange_strong(expected, nullptr)) return;
    }
}

}  // namespace

void RemoveOpenTemporaryFiles() noexcept {
    for (auto& slot : openTemporaries) {
        if (const char* name = slot.load()) ::unlink(name);
    }
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    struct stat st {};
    bool replacing = false;
    mode_t mode = 0666;  // narrowed by the umask, as for any new file
    if (::lstat(path_.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) RaiseFileError(Msg::ErrorWriting, path_);
        if (S_ISDIR(st.st_mode)) RaiseFileError(Msg::UnableToWrite, path_);
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe: written in place.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
            if (fd_ < 0) RaiseFileError(errno == ELOOP ? Msg::ErrorWriting : Msg::UnableToWrite, path_, errno);
            return;
        }
        replacing = true;
        mode = st.st_mode & 0777;
    }
    const std::string folder = folderOf(path_);
    int failure = 0;
    for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
        const std::string candidate = folder + ".ondrel-" + randomSuffix() + ".tmp";
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            temporary_ = candidate;
            track(temporary_.c_str());
        } else if ((failure = errno) != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) RaiseFileError(Msg::UnableToWrite, path_, failure);
    // The earlier file's permissions carry over to the file that replaces it.
    if (replacing) (void)::fchmod(fd_, mode);
    buffer_.reserve(kBufferSize);
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        untrack(temporary_.c_str());
    }
    temporary_.clear();
}

void OutputFile::writeOut(const std::uint8_t* data, std::size_t n) {
    if (!WriteFull(fd_, data, n)) RaiseFileError(Msg::ErrorWriting, path_, errno);
}

void OutputFile::flushBuffer() {
    if (buffer_.empty()) return;
    writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void OutputFile::Write(const std::uint8_t* data, std::size_t n) {
    if (committed_ || fd_ < 0) RaiseFileError(Msg::ErrorWriting, path_);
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

void OutputFile::Commit() {
    if (committed_ || fd_ < 0) RaiseFileError(Msg::ErrorWriting, path_);
    flushBuffer();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) RaiseFileError(Msg::ErrorWriting, path_, errno);
    if (!temporary_.empty()) {
        // A link planted while the data was written is refused all the same.
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) RaiseFileError(Msg::ErrorWriting, path_);
        if (::rename(temporary_.c_str(), path_.c_str()) != 0) RaiseFileError(Msg::ErrorWriting, path_, errno);
        untrack(temporary_.c_str());
        temporary_.clear();
    }
    committed_ = true;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
    OutputFile out(path);
    out.Write(bytes);
    out.Commit();
}

}  // namespace ondrel

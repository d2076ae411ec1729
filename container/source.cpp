#include "container/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "container/posix_io.h"

namespace ondrel {

std::unique_ptr<FileSource> FileSource::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int reason = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = reason;  // for the caller's message
        return nullptr;
    }
    return std::make_unique<FileSource>(Key{}, fd, static_cast<std::uint64_t>(st.st_size));
}

FileSource::~FileSource() { ::close(fd_); }

std::size_t FileSource::readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) {
    ++reads_;
    return PreadFull(fd_, dst, n, offset);
}

std::size_t MemorySource::readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) {
    ++reads_;
    if (offset >= bytes_.size()) return 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - offset));
    std::memcpy(dst, bytes_.data() + offset, count);
    return count;
}

}  // namespace ondrel

/*
 * Implements reading at a given offset from a file or from memory, into one block or into several
 * pieces in turn. Each public read adds one to the shared counter, however many system calls or
 * partial reads it takes. An error in a scattered file read is not thrown: it shows as a count
 * smaller than the caller asked for.
 */
#include "container/source.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "container/posix_io.h"

namespace ondrel {

std::size_t ByteSource::readScatter(std::uint64_t offset, std::span<const ReadPiece> pieces) {
    // Each readAt below adds to the counter itself, so the old value is kept and the whole call is
    // set to count as one.
    const std::uint64_t before = reads_;
    std::size_t done = 0;
    for (const ReadPiece& piece : pieces) {
        const std::size_t got = readAt(offset + done, piece.dst, piece.size);
        done += got;
        // Going on after a short piece would put later bytes behind a gap.
        if (got < piece.size) break;
    }
    reads_ = before + 1;
    return done;
}

std::unique_ptr<FileSource> FileSource::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // Taken before close, which may change errno. The structure starts zeroed, so after a
        // failed fstat the folder test is false and errno is the reason.
        const int reason = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = reason;  // for the caller's message
        return nullptr;
    }
    // The new object takes over the descriptor and closes it. The size is the one at opening and
    // is not looked up again.
    return std::make_unique<FileSource>(Key{}, fd, static_cast<std::uint64_t>(st.st_size));
}

FileSource::~FileSource() { ::close(fd_); }

std::size_t FileSource::readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) {
    ++reads_;
    return PreadFull(fd_, dst, n, offset);
}

std::size_t FileSource::readScatter(std::uint64_t offset, std::span<const ReadPiece> pieces) {
    ++reads_;
    // The pieces go to preadv IOV_MAX at a time; after a short read (the
    // system may stop anywhere) the rest of the piece it stopped in comes
    // first in the next call.
    constexpr std::size_t kBatch = IOV_MAX < 1024 ? IOV_MAX : 1024;
    iovec batch[kBatch];
    std::size_t done = 0;
    std::size_t k = 0;     // the first piece not yet full
    std::size_t into = 0;  // the bytes piece k holds already
    while (k < pieces.size()) {
        int count = 0;
        for (std::size_t j = k; j < pieces.size() && count < static_cast<int>(kBatch); ++j, ++count) {
            // Just the first piece of a batch can be partly filled.
            const std::size_t skip = j == k ? into : 0;
            batch[count] = {pieces[j].dst + skip, pieces[j].size - skip};
        }
        const ssize_t got = ::preadv(fd_, batch, count, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // An error and the end of the file both stop here, with the bytes read so far as the
        // result.
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
        // Moves k and into past the bytes that came. With pieces of 10 and 20 bytes, a read of 15
        // fills the first and leaves k at the second with into = 5.
        for (std::size_t left = static_cast<std::size_t>(got); left > 0;) {
            const std::size_t room = pieces[k].size - into;
            if (left < room) {
                into += left;
                break;
            }
            left -= room;
            ++k;
            into = 0;
        }
        while (k < pieces.size() && pieces[k].size == 0) ++k;
    }
    return done;
}

std::size_t MemorySource::readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) {
    ++reads_;
    if (offset >= bytes_.size()) return 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - offset));
    std::memcpy(dst, bytes_.data() + offset, count);
    return count;
}

std::size_t MemorySource::readScatter(std::uint64_t offset, std::span<const ReadPiece> pieces) {
    ++reads_;
    std::size_t done = 0;
    for (const ReadPiece& piece : pieces) {
        if (offset + done >= bytes_.size()) break;
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size, bytes_.size() - offset - done));
        std::memcpy(piece.dst, bytes_.data() + offset + done, count);
        done += count;
        if (count < piece.size) break;
    }
    return done;
}

}  // namespace ondrel

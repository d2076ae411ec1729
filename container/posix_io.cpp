#include "container/posix_io.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace ondrel {

namespace {

// Calls step(done, left) until n bytes are done: a call interrupted by a
// signal is made again, and one that does nothing (an error, the end of the
// file) ends the loop. The count done.
template <class Step>
std::size_t untilDone(std::size_t n, Step step) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = step(done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

std::size_t PreadFull(int fd, std::uint8_t* dst, std::size_t n, std::uint64_t offset) {
    return untilDone(n, [&](std::size_t done, std::size_t left) {
        return ::pread(fd, dst + done, left, static_cast<off_t>(offset + done));
    });
}

bool PwriteFull(int fd, const std::uint8_t* src, std::size_t n, std::uint64_t offset) {
    return untilDone(n, [&](std::size_t done, std::size_t left) {
               return ::pwrite(fd, src + done, left, static_cast<off_t>(offset + done));
           }) == n;
}

bool WriteFull(int fd, const std::uint8_t* src, std::size_t n) {
    return untilDone(n, [&](std::size_t done, std::size_t left) { return ::write(fd, src + done, left); }) == n;
}

}  // namespace ondrel

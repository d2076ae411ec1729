/*
 * Repeats partial system calls until a whole buffer has been transferred, and words the system's
 * errors in two languages. The three transfer functions each pass their call to untilDone as a
 * step that receives the bytes done and the bytes left. The positioned pair adds the progress to
 * the offset and leaves the descriptor's own position alone, while WriteFull relies on that
 * position advancing.
 */
#include "container/posix_io.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "container/bilingual.h"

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
        // The sign is tested first because errno means something only after a failed call. A retry
        // leaves done unchanged, so the same range is asked for again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // For n = 1000 and a first result of 600, the next step gets done = 600 and left = 400.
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

std::string SystemErrorText(int systemError, std::uint8_t language) {
    static const struct {
        int error;
        Bilingual text;
    } kTexts[] = {
        {ENOENT, {"Aucun fichier ou dossier de ce nom", "No such file or directory"}},
        {EISDIR, {"C'est un dossier", "Is a directory"}},
        {ENOTDIR, {"Pas un dossier", "Not a directory"}},
        {EACCES, {"Permission refusée", "Permission denied"}},
        {EPERM, {"Opération non permise", "Operation not permitted"}},
        {ENOSPC, {"Plus de place sur le disque", "No space left on device"}},
        {EROFS, {"Système de fichiers en lecture seule", "Read-only file system"}},
        {ENAMETOOLONG, {"Nom de fichier trop long", "File name too long"}},
        {ELOOP, {"Trop de liens symboliques", "Too many levels of symbolic links"}},
    };
    for (const auto& t : kTexts) {
        if (t.error == systemError) return std::string(t.text.in(language));
    }
    // Codes outside the table get the system's own wording, whatever language was asked for.
    return std::strerror(systemError);
}

}  // namespace ondrel

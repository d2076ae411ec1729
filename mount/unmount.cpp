/*
 * Runs fusermount3 -u on the mount point as a child process, waits for it and reduces its outcome
 * to 0 or 1.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "container/error.h"
#include "mount/mount_run.h"

extern char** environ;

namespace ondrel {

int RunUnmount(const std::string& mountPoint) {
    // Local strings give argv the writable pointers it needs.
    std::string program = "fusermount3";
    std::string flag = "-u";
    std::string point = mountPoint;
    char* argv[] = {program.data(), flag.data(), point.data(), nullptr};
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (failed != 0) {
        throw QlwaError("cannot run fusermount3 (" + std::string(std::strerror(failed)) +
                        "): FUSE 3 is not installed on this machine");
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal can interrupt the wait, which then resumes.
        if (errno != EINTR) throw QlwaError("cannot run fusermount3: " + std::string(std::strerror(errno)));
    }
    // Death by a signal counts as 1 too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace ondrel

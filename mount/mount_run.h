// Serving a container at a mount point through FUSE 3, and ending such a
// mount. Without FUSE built in, both say so and fail.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "mount/mount_tree.h"

namespace ondrel {

struct MountRequest {
    std::string image;
    std::string mountPoint;
    MountSettings settings;                // its containerTime is taken from the image file
    bool foreground = false;               // stay attached and log to the error stream (else: syslog)
    std::vector<std::string> fuseOptions;  // passed on with -o; "ro" is always added
};

// Whether this build can mount at all.
bool MountSupported();

// Opens the image read-only, mounts it and serves it until it is unmounted
// (or the process gets SIGINT, SIGTERM or SIGHUP). In the background the
// call returns in the caller's process once the mount is in place, and the
// serving goes on in a child. Raises QlwaError when the image cannot be
// opened or the mount cannot be made; returns the exit status otherwise.
int RunMount(const MountRequest& request, std::ostream& err);

// Ends the mount at mountPoint with fusermount3 -u; returns its exit status.
// Raises QlwaError when fusermount3 cannot be run.
int RunUnmount(const std::string& mountPoint);

}  // namespace ondrel

// Built where libfuse 3 is missing: mounting says so.
#include "container/error.h"
#include "mount/mount_run.h"

namespace ondrel {

bool MountSupported() { return false; }

int RunMount(const MountRequest&, std::ostream&) {
    throw QlwaError("this ondrel-cli was built without FUSE 3 (libfuse3): mount is not available");
}

}  // namespace ondrel

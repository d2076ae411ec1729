// Opens a QL floppy image from arbitrary bytes, walks its tree, reads every
// file streamed and in ranges, and runs the check. Errors of the system are
// expected; crashes, hangs, leaks and oversized allocations are what the
// fuzzer looks for. A stream must give the bytes Read gives, or fail as
// Check foretells.
#include "fuzz/medium_walk.h"

#include "container/floppy_medium.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ondrel::fuzz::WalkMedium(data, size, ondrel::OpenFloppyMedium);
    return 0;
}

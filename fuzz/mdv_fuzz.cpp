// Opens a microdrive cartridge image from arbitrary bytes (the size is made
// the cartridge's, so the mutations reach the slots), walks its directory,
// reads every file streamed and in ranges, and runs the check.
#include <algorithm>
#include <vector>

#include "container/mdv_medium.h"
#include "fuzz/medium_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Short inputs are laid over a blank cartridge; the last byte says
    // whether to keep the size, to reach the size errors too.
    std::vector<std::uint8_t> image(data, data + size);
    if (size > 0 && data[size - 1] != 0xA5) image.resize(ondrel::kMdvImageSize, 0);
    ondrel::fuzz::WalkMedium(image.data(), image.size(), ondrel::OpenMdvMedium);
    return 0;
}

// Demo images of the other QL media, for trying the explorer and for the
// documentation: a DD floppy with level-2 directories and a microdrive
// cartridge, holding the same kinds of files as the demo container.
#pragma once

#include "tests/support/image_builder.h"

namespace ondrel::test {

Bytes demoFloppyImage();
Bytes demoMdvImage();

}  // namespace ondrel::test

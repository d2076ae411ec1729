// Writes the demo container to the path given on the command line; with
// --root-loop, a small container whose directory "loop" points back at the
// root (the browser tests open it); with --floppy or --microdrive, the demo
// floppy image or microdrive cartridge instead.
#include <cstdio>
#include <cstring>
#include <exception>

#include "tests/support/demo_image.h"
#include "tests/support/demo_media.h"
#include "tests/support/helper_args.h"
#include "tests/support/image_builder.h"

int main(int argc, char** argv) {
    const char* option = argc == 3 ? argv[1] : "";
    const bool loop = std::strcmp(option, "--root-loop") == 0;
    const bool floppy = std::strcmp(option, "--floppy") == 0;
    const bool microdrive = std::strcmp(option, "--microdrive") == 0;
    const int usage =
        ondrel::test::HelperUsage(argc, argv, argc == 2 || loop || floppy || microdrive, 1,
                                  "usage: ondrel-mkdemo [--root-loop | --floppy | --microdrive] OUTPUT\n");
    if (usage >= 0) return usage;
    try {
        using namespace ondrel::test;
        writeFile(argv[argc - 1], loop         ? rootLoopImage()
                                  : floppy     ? demoFloppyImage()
                                  : microdrive ? demoMdvImage()
                                               : demoImage());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ondrel-mkdemo: %s\n", e.what());
        return 1;
    }
    return 0;
}

// Writes the demo container to the path given on the command line; with
// --root-loop, a small container whose directory "loop" points back at the
// root (the browser tests open it).
#include <cstdio>
#include <cstring>
#include <exception>

#include "tests/support/demo_image.h"
#include "tests/support/helper_args.h"
#include "tests/support/image_builder.h"

int main(int argc, char** argv) {
    const bool loop = argc == 3 && std::strcmp(argv[1], "--root-loop") == 0;
    const int usage =
        ondrel::test::HelperUsage(argc, argv, argc == 2 || loop, 1, "usage: ondrel-mkdemo [--root-loop] OUTPUT\n");
    if (usage >= 0) return usage;
    try {
        ondrel::test::writeFile(argv[argc - 1], loop ? ondrel::test::rootLoopImage() : ondrel::test::demoImage());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ondrel-mkdemo: %s\n", e.what());
        return 1;
    }
    return 0;
}

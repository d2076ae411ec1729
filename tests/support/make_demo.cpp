// Writes the demo container to the path given on the command line.
#include <cstdio>
#include <exception>

#include "tests/support/demo_image.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ondrel-mkdemo OUTPUT\n");
        return 2;
    }
    try {
        ondrel::test::writeFile(argv[1], ondrel::test::demoImage());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ondrel-mkdemo: %s\n", e.what());
        return 1;
    }
    return 0;
}

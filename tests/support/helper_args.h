// The command lines of the helper programs (ondrel-mkdemo, ondrel-mksized,
// ondrel-fuzz-seeds, ondrel-screenshots): --help and -h print the usage on
// standard output and write nothing; a wrong command line, or an output
// name that starts with '-' (an option the helper does not know), prints it
// on standard error with status 2 and writes nothing either.
#pragma once

#include <cstdio>
#include <string_view>

namespace ondrel::test {

// The status to end with before anything is written, or -1 to go on.
// outputs: how many of the last arguments name something to write.
inline int HelperUsage(int argc, char** argv, bool argumentsFit, int outputs, const char* usage) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    bool fits = argumentsFit;
    for (int i = argc - outputs; fits && i < argc; ++i) {
        if (i < 1 || argv[i][0] == '-' || argv[i][0] == '\0') fits = false;
    }
    if (fits) return -1;
    std::fputs(usage, stderr);
    return 2;
}

}  // namespace ondrel::test

// The program entry of Ondrel Explorer.
#include <cstdlib>
#include <cstring>

#include "browser/application.h"

namespace {

// --help and --version only print: they need no display, so they work over
// ssh or in a script where no X server or Wayland compositor is reachable.
bool onlyPrints(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        for (const char* flag : {"--help", "-h", "--help-all", "--version", "-v"}) {
            if (std::strcmp(argv[i], flag) == 0) return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (onlyPrints(argc, argv) && std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ondrel::TApplication app(argc, argv);
    return ondrel::RunExplorer(app);
}

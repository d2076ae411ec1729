// The program entry of Ondrel Explorer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/application.h"
#include "container/bilingual.h"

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

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Whether Qt is told which platform to use (QT_QPA_PLATFORM, -platform):
// then it finds out for itself whether it can start (offscreen needs no
// display at all).
bool platformChosen(int argc, char** argv) {
    if (isSet("QT_QPA_PLATFORM")) return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0 ||
            std::strncmp(argv[i], "-platform=", 10) == 0 || std::strncmp(argv[i], "--platform=", 11) == 0) {
            return true;
        }
    }
    return false;
}

// The explorer's windows need a graphical session; without one Qt would
// abort. The explorer starts in English.
constexpr ondrel::Bilingual kNoDisplay{"ondrel : pas d'écran (définir DISPLAY ou WAYLAND_DISPLAY)",
                                       "ondrel: no display (set DISPLAY or WAYLAND_DISPLAY)"};

}  // namespace

int main(int argc, char** argv) {
    if (onlyPrints(argc, argv) && !isSet("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!platformChosen(argc, argv) && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        const std::string_view text = kNoDisplay.in(ondrel::kEnglish);
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        return 1;
    }
    ondrel::TApplication app(argc, argv);
    return ondrel::RunExplorer(app);
}

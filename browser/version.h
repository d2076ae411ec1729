// The program's version: one number, CMake's project VERSION, for the
// explorer, ondrel-cli and the Debian package.
#pragma once

#include <string>

namespace ondrel {

// "0.91.0".
const char* VersionNumber();
// "Ondrel Explorer 0.91.0", what `ondrel --version` and `ondrel-cli --version` print.
std::string VersionLine();

}  // namespace ondrel

/*
 * Joins the application title and the ONDREL_VERSION macro into one version line.
 */
#include "browser/version.h"

#include "browser/node_commands.h"

namespace ondrel {

const char* VersionNumber() { return ONDREL_VERSION; }

std::string VersionLine() { return std::string(kApplicationTitle) + " " + VersionNumber(); }

}  // namespace ondrel

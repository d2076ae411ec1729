// What the main window's node commands decide before they hand a node to a
// window: the checks of View and Extract, the fixed texts of the commands and
// of the top level's error box. Free of any widget.
#pragma once

#include <string>

#include "browser/node_object.h"
#include "container/directory.h"

namespace ondrel {

inline constexpr const char* kApplicationTitle = "Ondrel Explorer";

// View and Extract on a container node. The line feed comes before the
// carriage return.
inline constexpr const char* kRootDirectoryUnreadable =
    "Cannot read root directory in current version\n\rImpossible de lire le répertoire racine dans la version "
    "actuelle.";
inline constexpr const char* kHeaderNotFound = "internal error / erreur interne: header not found";
inline constexpr const char* kLengthMismatch = "internal error / erreur interne: length mismatch";

// The text of the About-the-author box, the same in both languages.
extern const char* const kAboutAuthorText;

// The entry header of a node that is to be viewed or extracted: raises
// kRootDirectoryUnreadable for a container, kHeaderNotFound for another
// node without entry, kLengthMismatch when the entry's length differs from
// the length of the node's file. Errors of reading the parent directory pass on.
QdosHeader CheckedFileHeader(const TQlwaTreeViewNodeObject& node);

// Shown when a tree node without node object is expanded: message 19
// followed by " 122 : null data for this node", in CurrentLanguage.
std::string NullNodeDataText();

}  // namespace ondrel

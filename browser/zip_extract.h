// "Extract to ZIP..." in the explorer: a container, directory or file node
// written into one ZIP archive by the same ZipTree and ZipFile as the
// command line's zip.
#pragma once

#include <functional>
#include <string>

#include "browser/node_object.h"
#include "container/charset.h"
#include "extraction/folder_extract.h"
#include "extraction/tree_export.h"

namespace ondrel {

// The name the save dialog proposes for the archive of a node: its caption
// followed by ".zip", for a container the caption's file name alone (its
// caption is the container's path), so that the dialog starts in the folder
// last used rather than beside the container.
std::string ZipArchiveProposal(const TQlwaTreeViewNodeObject& node, const std::string& caption);

// Writes node into the archive out: the tree below a container or
// directory, or a file alone. progress sees each file and stops the run by
// returning false, which leaves no archive (and an earlier one untouched).
// Entries that cannot be read are left out and listed; errors that stop the
// whole archive (it cannot be written, the file alone cannot be read, the
// node's header checks) are raised.
// onExisting decides about an archive at out; keepGoing, asked between
// pieces of a file, stops the run there by returning false.
FolderExtractResult ZipNode(const TQlwaTreeViewNodeObject& node, const std::string& out,
                            const std::function<bool(const TreeExportProgress&)>& progress, Charset charset,
                            ExistingPolicy onExisting = {}, std::function<bool()> keepGoing = {});

}  // namespace ondrel

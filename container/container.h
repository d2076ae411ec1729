// Walks over the tree of a medium by the names the tree shows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "container/directory.h"
#include "container/medium.h"
#include "container/walk_bounds.h"

namespace ondrel {

// One entry met while walking the tree.
struct TreeEntry {
    std::string path;  // the names from the root joined with '/' (bytes as stored)
    std::int32_t slot = 0;
    int depth = 0;  // 0 for the entries of the directory the walk started in
    QdosHeader header;
    std::uint64_t ref = 0;  // the medium's handle (MediumEntry::ref)

    MediumEntry Entry() const { return {header, ref}; }
};

struct WalkOptions {
    bool recursive = false;
    // Paths join the names escaped ("\\" and "\/" for a backslash and a
    // slash inside a name, see EscapedName) instead of as stored, so that
    // every path splits back into its names.
    bool escapedPaths = false;
    // Called when a subdirectory cannot be listed, or is nested too deep to
    // be entered; the walk goes on with the next entry. When empty, the error
    // passes on.
    std::function<void(const TreeEntry& dir, const std::exception& error)> onDirectoryError;
};

// Visits the entries of dir (Root() or a directory entry of medium) in slot
// order; with recursive, each directory's entry comes before its contents
// (depth first). The walk keeps the bounds of WalkBounds: in a damaged
// medium a directory reached a second time (through a loop or a second
// entry) is listed as an entry but not entered again, a directory whose
// chain reaches a unit already listed stops there with "directory chain
// revisits a cluster", so a walk reads no directory unit twice, and the walk
// descends kMaxNestingDepth levels at most. The path of the entry handed to
// visit is valid during the call only (one string serves the whole walk, so
// its memory is that of the deepest path).
void WalkTree(Medium& medium, const MediumEntry& dir, const std::string& prefix, const WalkOptions& options,
              const std::function<void(const TreeEntry&)>& visit);

// Lists a directory without bounds of a walk: calls visit(slot, entry) for
// every slot in use, in slot order, skipping free slots; then raises the
// medium's error for a directory whose length it cannot hold, if reading
// its slots did not fail first. Read errors pass on; the entries visited
// before them stay visited. With bounds, its units are claimed through them.
void ListMediumDirectory(Medium& medium, const MediumEntry& dir,
                         const std::function<void(std::uint32_t, const MediumEntry&)>& visit,
                         WalkBounds* bounds = nullptr);

}  // namespace ondrel

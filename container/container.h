// An opened container with its root directory, and walks over its tree by
// the names the tree shows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "container/directory.h"
#include "container/qlwa_map.h"
#include "container/walk_bounds.h"

namespace ondrel {

// One container: its map (which owns the byte source) and its root directory
// over the header's root cluster and length. Opening reads only the header.
class Container {
public:
    explicit Container(std::unique_ptr<ByteSource> source);
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    TQlwaMap& map() { return *map_; }
    const TQlwaHeader& header() const { return map_->Header(); }
    TQlwaDirectory& root() { return *root_; }

private:
    std::unique_ptr<TQlwaMap> map_;
    std::unique_ptr<TQlwaDirectory> root_;
};

// One entry met while walking the tree.
struct TreeEntry {
    std::string path;  // the names from the root joined with '/' (bytes as stored)
    std::int32_t slot = 0;
    int depth = 0;  // 0 for the entries of the directory the walk started in
    QdosHeader header;
};

// A file object over an entry: a TQlwaDirectory for type 255, else a plain
// TQlwaCachedFile.
std::unique_ptr<TQlwaCachedFile> OpenEntry(TQlwaMap& map, const QdosHeader& entry);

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

// Visits the entries of dir in slot order; with recursive, each directory's
// entry comes before its contents (depth first). In a damaged container a
// directory reached a second time (through a loop or a second entry) is
// listed as an entry but not entered again, and a directory whose chain
// reaches a cluster already listed stops there with "directory chain
// revisits a cluster", so a walk reads no directory cluster twice. The walk
// descends kMaxNestingDepth levels at most (the bounds of WalkBounds). The path of the entry handed to
// visit is valid during the call only (one string serves the whole walk, so
// its memory is that of the deepest path).
void WalkTree(TQlwaMap& map, TQlwaDirectory& dir, const std::string& prefix, const WalkOptions& options,
              const std::function<void(const TreeEntry&)>& visit);

}  // namespace ondrel

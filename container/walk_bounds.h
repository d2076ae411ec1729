// The bounds a walk of a directory tree keeps, so that it ends in time and
// memory bounded by the medium's size whatever its links say: no
// directory's entries are listed kMaxNestingDepth levels or more below the
// directory the walk starts in, a directory is entered once per walk (by its
// medium's handle, MediumEntry::ref), no unit of a directory's chain (a
// cluster, a block, a sector) is listed twice, and so no directory lists more
// entries than the distinct units of its chain can hold. WalkTree (and so
// find and the tree's plan), the mount's tree, the check's walk and the
// explorer's listings and its runs over whole subtrees (expand-all, the
// filter) keep them through this one type; the medium's directory cursors
// claim the units they read through it, and each walker says what reaching a
// bound means to it (an entry not entered, an error, a finding).
#pragma once

#include <cstdint>
#include <unordered_set>

#include "container/error.h"

namespace ondrel {

// Walks of a tree list directories down to this many levels below the one
// they start in: a directory whose entries would lie deeper is listed as an
// entry but not entered, with the error "directories nested too deep". Real
// QDOS names (at most 36 characters, each with its directory's name and "_"
// in front) nest about 18 levels at most.
inline constexpr int kMaxNestingDepth = 64;

// One walk's bounds. A walker that starts a new walk starts a new WalkBounds.
class WalkBounds {
public:
    // Whether the entries of a directory whose own entry lies at depth (0
    // for the entries of the directory the walk starts in) lie too deep to
    // be listed; the walker then gives errors::kNestedTooDeep instead.
    static bool TooDeep(int depth) { return depth + 1 >= kMaxNestingDepth; }

    // Marks the directory with handle ref (MediumEntry::ref) as entered by
    // this walk; false when it was entered before.
    bool Enter(std::uint64_t ref) { return entered_.insert(ref).second; }
    bool Entered(std::uint64_t ref) const { return entered_.count(ref) > 0; }

    // Claims one unit of a directory's chain (a medium's own number for it)
    // as listed, before the records it holds are handed out. Raises
    // errors::kDirectoryChainRepeats for a unit a listing of this walk
    // claimed before (a chain that loops, or runs into another directory),
    // so no directory unit is listed twice and a listing holds no more
    // entries than the distinct units of its chain.
    void Claim(std::uint64_t unit) {
        if (!claimed_.insert(unit).second) throw QlwaError(errors::kDirectoryChainRepeats);
    }

private:
    std::unordered_set<std::uint64_t> entered_;  // handles of the directories entered
    std::unordered_set<std::uint64_t> claimed_;  // units of the directory chains listed
};

}  // namespace ondrel

// The bounds a walk of a directory tree keeps, so that it ends in time and
// memory bounded by the container's size whatever its links say: no
// directory's entries are listed kMaxNestingDepth levels or more below the
// directory the walk starts in, a directory is entered once per walk, and no
// cluster is listed as part of a directory twice. WalkTree (and so find and
// the tree's plan), the mount's tree, the check's walk and the explorer's
// runs over whole subtrees (expand-all, the filter) keep them through this
// one type; each walker says what reaching a bound means to it (an entry
// not entered, an error, a finding).
#pragma once

#include <cstdint>
#include <unordered_set>

#include "container/directory.h"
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

    // Marks the directory whose chain starts at firstCluster as entered by
    // this walk; false when it was entered before.
    bool Enter(std::uint16_t firstCluster) { return entered_.insert(firstCluster).second; }
    bool Entered(std::uint16_t firstCluster) const { return entered_.count(firstCluster) > 0; }

    // Where the listing of one directory stands against the bounds: one per
    // directory listed, kept while it is listed.
    class Listing {
    private:
        friend class WalkBounds;
        std::uint32_t claimed_ = 0;  // chain positions claimed so far
    };

    // After the record of slot was read from dir (listed as listing):
    // claims the clusters of dir's chain up to the one holding that record.
    // Raises errors::kDirectoryChainRepeats at a cluster that a listing of
    // this walk claimed before (a chain that loops, or runs into another
    // directory), so no directory cluster is listed twice.
    void Listed(const TQlwaDirectory& dir, std::int32_t slot, Listing& listing) {
        const std::uint32_t recordsPerCluster = dir.Map().ClusterSize() / QdosHeader::kSize;
        const std::uint32_t position = static_cast<std::uint32_t>(slot + 1) / recordsPerCluster;
        for (; listing.claimed_ <= position; ++listing.claimed_) {
            if (!claimed_.insert(dir.ChainEntry(listing.claimed_)).second) {
                throw QlwaError(errors::kDirectoryChainRepeats);
            }
        }
    }

private:
    std::unordered_set<std::uint16_t> entered_;  // first clusters of the directories entered
    std::unordered_set<std::uint16_t> claimed_;  // clusters of the directory chains listed
};

}  // namespace ondrel

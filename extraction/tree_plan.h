// The plan of a tree extraction: every entry below a directory with the PC
// name it is written under, settled before anything is written. The tree
// extraction and the ZIP export name files through it (the mount names each
// folder with the same FolderNamer as it lists it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "container/charset.h"
#include "container/directory.h"
#include "container/medium.h"
#include "extraction/options.h"
#include "extraction/pc_names.h"

namespace ondrel {

// One entry of a plan. Paths are not kept: an item holds its own PC name (in
// the plan's one string of names) and the directory item it lies in, and the
// plan joins a path from them when it is asked for one, so a plan of a tree
// costs about a hundred bytes an entry.
struct PlannedItem {
    QdosHeader header;       // the entry
    std::uint64_t ref = 0;   // and its medium's handle (MediumEntry::ref)
    std::size_t parent = 0;  // index + 1 of the directory item it lies in, 0 for the top
    std::size_t pcName = 0;  // where its PC name starts in the plan's names
    std::uint16_t pcNameSize = 0;
    bool directory = false;
    // A directory that could not be listed to its end (or lies too deep to
    // be listed): the entries planned below it are those listed before.
    bool unlisted = false;

    MediumEntry Entry() const { return {header, ref}; }
};

class TreePlan {
public:
    explicit TreePlan(Charset charset) : charset_(charset) {}

    // Appends an entry named pcName lying in directory item parent (index + 1, 0 for the top).
    void Add(const MediumEntry& entry, std::size_t parent, std::string_view pcName);
    // Takes out the items whose drop flag is set (by index), none of them
    // holding an item that stays; the others keep their order and names.
    void Remove(const std::vector<bool>& drop);
    // Marks the directory items whose QlPath is one of qlPaths as unlisted.
    void MarkUnlisted(const std::set<std::string>& qlPaths);

    const std::vector<PlannedItem>& Items() const { return items_; }
    std::size_t Size() const { return items_.size(); }
    const PlannedItem& operator[](std::size_t i) const { return items_[i]; }

    std::string_view PcName(std::size_t i) const;
    // Below the top folder: the PC names from the top down to item i joined with '/'.
    std::string PcPath(std::size_t i) const;
    // The QL names from the top down to item i joined with '/', for
    // messages: as ls, find and check print paths (escaped names, shown in
    // the plan's charset, path_text.h), so what a message names can be typed
    // back.
    std::string QlPath(std::size_t i) const;

private:
    Charset charset_;
    std::vector<PlannedItem> items_;
    std::string names_;  // every item's PC name, one after another
};

// Walks the tree below dir (Root() or a directory entry of medium; depth first, slot order, each directory item
// before its contents) and names each entry with a FolderNamer per folder.
// The walk is bounded as every walk is: a directory is entered once, none
// deeper than kMaxNestingDepth levels. A directory that cannot be listed to
// its end, or is nested too deep, is given to onError with its QL path
// (as QlPath gives it, "." for dir itself) and the error's text; its entries listed before stay
// planned, the directory items of that path are marked unlisted, and the
// walk goes on.
TreePlan PlanTree(Medium& medium, const MediumEntry& dir, const ExtractOptions& options, Charset charset,
                  const std::function<void(const std::string& qlPath, const std::string& message)>& onError);

}  // namespace ondrel

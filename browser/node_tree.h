// The explorer's tree of node objects as the logic that goes over whole
// subtrees sees it: expand-all (ExpandSubtree) and the name filter
// (TreeFilter). Its nodes are opaque; the window answers for its items
// (TreeItems), the fuzz target for plain nodes.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "container/walk_bounds.h"

namespace ondrel {

class Medium;
class TQlwaTreeViewNodeObject;

class NodeTree {
public:
    using Node = const void*;

    virtual ~NodeTree() = default;
    // The top-level nodes (containers), in order.
    virtual std::vector<Node> Roots() = 0;
    // Lists an unlisted container or directory node (the lazy listing); does
    // nothing for one listed before. Raises the listing's errors; the
    // children built before an error stay.
    virtual void List(Node node) = 0;
    virtual std::vector<Node> Children(Node node) = 0;
    // The node's object; nothing for a placeholder.
    virtual const TQlwaTreeViewNodeObject* Object(Node node) = 0;
    // Shows a listed node expanded.
    virtual void Expand(Node node) = 0;
};

// The directories one run over the tree (an expand-all, a filter run) has
// entered, by medium: a run enters each directory once, so it is bounded by
// the size of the media whatever their links say.
class EnteredDirectories {
public:
    // Enters the directory of medium with handle ref (MediumEntry::ref);
    // false when this run entered it before.
    bool Enter(const Medium& medium, std::uint64_t ref) { return bounds_[&medium].Enter(ref); }

private:
    std::map<const Medium*, WalkBounds> bounds_;
};

}  // namespace ondrel

// The explorer's name filter: which nodes of the tree show for a typed text.
// It looks at the nodes depth first, a few at a time so the window stays
// live, and lists the directories it reaches through the tree's own lazy
// listing, so a directory is read once whether the user or the filter lists
// it first, and stays listed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "browser/node_object.h"
#include "container/find.h"

namespace ondrel {

// One run of the filter over the tree for one pattern. Containers always
// show; another node shows when its name (EntryName, bytes as stored)
// matches or when a node below it matches. In a damaged container a
// directory whose chain starts where one already looked at starts is shown
// but not entered, so the run ends however the links run; a directory the
// tree does not list because it lies too deep is a failure of the run.
class TreeFilter {
public:
    using Node = NodeTree::Node;

    TreeFilter(NodeTree& tree, NamePattern pattern);

    // Looks at up to count more nodes; false once every node has been seen.
    bool Step(std::size_t count);
    bool Finished() const { return started_ && pending_.empty(); }

    std::size_t Looked() const { return looked_; }  // entries looked at (containers not counted)
    std::size_t Matches() const { return matched_.size(); }
    // The directories that could not be listed to their end, in the order met.
    struct Failure {
        Node node;
        std::string message;
    };
    const std::vector<Failure>& Failures() const { return failures_; }
    std::size_t Errors() const { return failures_.size(); }

    // What the run found so far.
    bool Shows(Node node) const;
    bool Matched(Node node) const { return matched_.count(node) > 0; }
    // Whether a match lies below node: its ancestors are expanded to show it.
    bool HoldsMatch(Node node) const { return holding_.count(node) > 0; }

private:
    void look(Node node);
    void enter(Node node, const TQlwaTreeViewNodeObject& object);

    NodeTree& tree_;
    NamePattern pattern_;
    bool started_ = false;
    std::vector<Node> pending_;  // the nodes still to look at, the next one last
    std::unordered_map<Node, Node> parent_;
    std::unordered_set<Node> roots_;
    std::unordered_set<Node> matched_;
    std::unordered_set<Node> holding_;
    EnteredDirectories entered_;
    std::size_t looked_ = 0;
    std::vector<Failure> failures_;
};

// Where a filter run stands, for the line under the filter box.
enum class FilterState { Running, Finished, Stopped };

// That line in language (French or English; English otherwise).
std::string FilterStatusText(std::uint8_t language, FilterState state, std::size_t looked, std::size_t matches,
                             std::size_t errors);

// The filter box's fixed captions.
struct FilterCaptions {
    std::string placeholder;  // shown in the empty box
    std::string stop;         // the button that stops a run
};
FilterCaptions FilterBarCaptions(std::uint8_t language);

}  // namespace ondrel

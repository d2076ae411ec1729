// The object carried by every real node of the explorer's tree: what the
// node stands for and the objects through which its bytes are read. The tree
// (a widget) owns one per item; this class knows nothing of widgets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/node_tree.h"
#include "container/directory.h"
#include "container/medium.h"
#include "container/source.h"

namespace ondrel {

class TQlwaTreeViewNodeObject {
public:
    static constexpr std::uint8_t kContainer = 1;
    static constexpr std::uint8_t kDirectory = 2;
    static constexpr std::uint8_t kFile = 3;

    // A container (any medium) over an opened stream; takes the stream over
    // whether it succeeds or fails. Raises message 15 when there is no
    // stream, "Not a QXL.WIN-formatted file !" for a stream that holds no
    // medium (OpenMedium). Reads only what the medium's opening reads.
    explicit TQlwaTreeViewNodeObject(std::unique_ptr<ByteSource> stream);
    // An entry of kind 2 or 3 at slot entryIndex of its parent directory, on
    // the container's medium, as the parent's listing gave it. Any other kind
    // raises message 19. Reads nothing.
    TQlwaTreeViewNodeObject(std::uint8_t kind, std::int32_t entryIndex, Medium& medium, const MediumEntry& entry);
    virtual ~TQlwaTreeViewNodeObject();
    TQlwaTreeViewNodeObject(const TQlwaTreeViewNodeObject&) = delete;
    TQlwaTreeViewNodeObject& operator=(const TQlwaTreeViewNodeObject&) = delete;

    // The tree item that carries this object (not owned); set by the tree.
    void* treeNode = nullptr;
    // The node object of the parent tree item (not owned); nothing for a
    // container. Set by the tree when it adds the child.
    TQlwaTreeViewNodeObject* parent = nullptr;

    std::uint8_t kind = 0;
    std::int32_t entryIndex = -1;
    // The container's medium (a container node owns it; every other node
    // reads through its container's).
    std::unique_ptr<Medium> medium;
    // The node's entry as its parent's listing gave it; the medium's root
    // for a container.
    MediumEntry entry;
    // Why this directory node is never listed (ListingRefusal), shown on
    // the node instead of its children; empty for every other node.
    std::string listingRefusal;

    // The node's directory (kinds 1 and 2); raises message 19 otherwise.
    const MediumEntry& AsDirectory() const;
    // The node's own header, as its parent's listing gave it: nothing for a
    // container; message 19 for an entryIndex below -1 or a missing parent.
    std::optional<QdosHeader> EntryHeader() const;
    // The medium of the node's container.
    Medium& ContainerMedium() const;

private:
    Medium* medium_ = nullptr;
};

// One child made by listing a directory node.
struct ListedChild {
    std::unique_ptr<TQlwaTreeViewNodeObject> object;
    std::string caption;  // EntryName, bytes as stored
};

// Why a subdirectory entry of the directory node `in` may not be listed as
// a node of its own, by the rule every walk keeps: its handle is that of
// `in` or of a directory above it (listing it would show the
// same directories again without end: "directory chain revisits a
// cluster"), or it lies kMaxNestingDepth levels below the container
// ("directories nested too deep"). Nothing when it may be listed.
std::optional<std::string> ListingRefusal(const TQlwaTreeViewNodeObject& in, const MediumEntry& entry);

// Lists the directory of node in slot order, handing each child to add as
// soon as it is built, so that the children made before a read error stay.
// The listing keeps the walks' bounds (WalkBounds): no unit of the
// directory's chain is listed twice, so a chain that loops back on itself
// gives the rows its distinct units hold and then "directory chain revisits
// a cluster"; with bounds (a run over a whole subtree), the units are
// claimed through the run's.
// A subdirectory that may not be listed carries its refusal (and is given
// no placeholder by the tree, so it cannot be expanded); listing such a node
// raises its refusal.
void ListNodeChildren(TQlwaTreeViewNodeObject& node, const std::function<void(ListedChild)>& add,
                      WalkBounds* bounds = nullptr);

struct ExpansionSummary {
    std::size_t expanded = 0;  // nodes listed and expanded
    std::size_t skipped = 0;   // directories already expanded by this run through another entry, left collapsed
    struct Failure {
        NodeTree::Node node;
        std::string message;
    };
    std::vector<Failure> errors;  // the listings that failed, in order (the children before each stay)
};

// Expands start and every container or directory node below it, as a
// user's expand-all asks. Each directory chain is listed once per run: a
// directory reached again through a second entry is left collapsed (it can
// still be expanded by hand), so the work is bounded by the container's
// size whatever its links say; refused directories have no children.
ExpansionSummary ExpandSubtree(NodeTree& tree, NodeTree::Node start);

}  // namespace ondrel

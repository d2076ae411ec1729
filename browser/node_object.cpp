/*
 * Makes the objects behind the tree's nodes and walks over them. A container's object opens a
 * medium and owns it; the objects made by listing its directories point to that same medium and to
 * their parent, so the container and each parent must outlive them. Listing marks subdirectories
 * that may not be entered with the reason, and both listing and the expansion of a whole subtree
 * respect that mark.
 */
#include "browser/node_object.h"

#include <utility>

#include "browser/messages.h"
#include "container/bilingual_error.h"
#include "container/container.h"
#include "container/error.h"
#include "container/walk_bounds.h"

namespace ondrel {

TQlwaTreeViewNodeObject::TQlwaTreeViewNodeObject(std::unique_ptr<ByteSource> stream) {
    if (!stream) throw QlwaError(CurrentMessage(Msg::CouldNotFindOrOpen));
    // OpenMedium raises "Not a QXL.WIN-formatted file !" for a stream that
    // holds no medium, so the one it gives is whole enough to list.
    medium = OpenMedium(std::move(stream));
    // Lets ContainerMedium serve containers and entries alike. entryIndex stays -1, by which
    // EntryHeader knows a container.
    medium_ = medium.get();
    entry = medium->Root();
    kind = kContainer;
}

TQlwaTreeViewNodeObject::TQlwaTreeViewNodeObject(std::uint8_t kind_, std::int32_t entryIndex_, Medium& nodeMedium,
                                                 const MediumEntry& entry_)
    : entryIndex(entryIndex_), entry(entry_), medium_(&nodeMedium) {
    if (kind_ != kDirectory && kind_ != kFile) throw QlwaError(CurrentMessage(Msg::InternalError));
    kind = kind_;
}

TQlwaTreeViewNodeObject::~TQlwaTreeViewNodeObject() = default;

const MediumEntry& TQlwaTreeViewNodeObject::AsDirectory() const {
    if (kind != kContainer && kind != kDirectory) throw QlwaError(CurrentMessage(Msg::InternalError));
    return entry;
}

std::optional<QdosHeader> TQlwaTreeViewNodeObject::EntryHeader() const {
    if (entryIndex == -1) return std::nullopt;
    // An entry's parent is set only after construction, as ListNodeChildren does, so the header
    // cannot be asked for before that.
    if (entryIndex < -1 || parent == nullptr) throw QlwaError(CurrentMessage(Msg::InternalError));
    return entry.header;
}

Medium& TQlwaTreeViewNodeObject::ContainerMedium() const {
    if (medium_ == nullptr) throw QlwaError(CurrentMessage(Msg::InternalError));
    return *medium_;
}

std::optional<std::string> ListingRefusal(const TQlwaTreeViewNodeObject& in, const MediumEntry& entry) {
    int depth = 0;  // of the entries of `in`: 0 for a container's
    for (const TQlwaTreeViewNodeObject* at = &in; at != nullptr; at = at->parent) {
        // The climb goes up to the container before the depth is judged, so a directory that leads
        // back to one above it is reported as a repeat even when it also lies too deep.
        if (at->entry.ref == entry.ref) return errors::kDirectoryChainRepeats;
        // For a directory two levels down, the climb visits it, its parent and the container; the
        // container adds nothing, so depth is 2.
        if (at->parent != nullptr) ++depth;
    }
    if (WalkBounds::TooDeep(depth)) return errors::kNestedTooDeep;
    return std::nullopt;
}

void ListNodeChildren(TQlwaTreeViewNodeObject& node, const std::function<void(ListedChild)>& add, WalkBounds* bounds) {
    if (!node.listingRefusal.empty()) throw QlwaError(node.listingRefusal);
    const MediumEntry& dir = node.AsDirectory();
    Medium& medium = node.ContainerMedium();
    // Used when the caller passes no bounds: each such listing starts afresh, so units claimed by
    // an earlier call do not count against it.
    WalkBounds own;
    ListMediumDirectory(
        medium, dir,
        [&](std::uint32_t slot, const MediumEntry& e) {
            const std::uint8_t kind =
                IsDirectoryEntry(e.header) ? TQlwaTreeViewNodeObject::kDirectory : TQlwaTreeViewNodeObject::kFile;
            ListedChild child;
            child.object = std::make_unique<TQlwaTreeViewNodeObject>(kind, static_cast<std::int32_t>(slot), medium, e);
            child.object->parent = &node;
            if (kind == TQlwaTreeViewNodeObject::kDirectory) {
                // The refusal is stored on the child instead of raised, so the listing goes on
                // with the entries after it.
                if (auto refusal = ListingRefusal(node, e)) child.object->listingRefusal = std::move(*refusal);
            }
            child.caption = EntryName(e.header);
            add(std::move(child));
        },
        bounds != nullptr ? bounds : &own);
}

}  // namespace ondrel

namespace ondrel {

// Uses its own stack instead of recursion, so nesting in the medium does not use up the call
// stack.
ExpansionSummary ExpandSubtree(NodeTree& tree, NodeTree::Node start) {
    ExpansionSummary summary;
    EnteredDirectories entered;
    std::vector<NodeTree::Node> pending{start};
    while (!pending.empty()) {
        const NodeTree::Node node = pending.back();
        pending.pop_back();
        const TQlwaTreeViewNodeObject* object = tree.Object(node);
        if (object == nullptr || !object->listingRefusal.empty()) continue;
        if (object->kind != TQlwaTreeViewNodeObject::kContainer &&
            object->kind != TQlwaTreeViewNodeObject::kDirectory) {
            continue;
        }
        if (!entered.Enter(object->ContainerMedium(), object->entry.ref)) {
            ++summary.skipped;
            continue;
        }
        try {
            tree.List(node);
        } catch (const std::exception& error) {
            // A failed listing does not end the run: the error is noted, and the node is still
            // expanded so that the children built before it are shown and walked.
            summary.errors.push_back({node, ErrorTextIn(error, CurrentLanguage)});
        }
        tree.Expand(node);
        ++summary.expanded;
        const std::vector<NodeTree::Node> children = tree.Children(node);
        // Pushed in reverse because the last one pushed is taken first: children A, B, C go in as
        // C, B, A, and A's subtree is finished before B.
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
    return summary;
}

}  // namespace ondrel

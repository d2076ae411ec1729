#include "browser/node_object.h"

#include <utility>

#include "browser/messages.h"
#include "container/container.h"
#include "container/error.h"
#include "container/walk_bounds.h"

namespace ondrel {

TQlwaTreeViewNodeObject::TQlwaTreeViewNodeObject(std::unique_ptr<ByteSource> stream) {
    if (!stream) throw QlwaError(CurrentMessage(Msg::CouldNotFindOrOpen));
    // The map raises "Not a QXL.WIN-formatted file !" for a header that is
    // not a valid QLWA header, so the one it holds is valid.
    map = std::make_unique<TQlwaMap>(std::move(stream));
    file = std::make_unique<TQlwaDirectory>(*map, map->Header().rootCluster(), map->Header().rootLength());
    kind = kContainer;
}

TQlwaTreeViewNodeObject::TQlwaTreeViewNodeObject(std::uint8_t kind_, std::int32_t entryIndex_, TQlwaMap& map_,
                                                 std::uint16_t firstCluster, std::uint32_t length)
    : entryIndex(entryIndex_) {
    if (kind_ == kDirectory) {
        file = std::make_unique<TQlwaDirectory>(map_, firstCluster, length);
    } else if (kind_ == kFile) {
        file = std::make_unique<TQlwaCachedFile>(map_, firstCluster, length);
    } else {
        throw QlwaError(CurrentMessage(Msg::InternalError));
    }
    kind = kind_;
}

TQlwaTreeViewNodeObject::~TQlwaTreeViewNodeObject() {
    file.reset();
    map.reset();
}

TQlwaDirectory& TQlwaTreeViewNodeObject::AsDirectory() const {
    auto* dir = dynamic_cast<TQlwaDirectory*>(file.get());
    if ((kind != kContainer && kind != kDirectory) || dir == nullptr)
        throw QlwaError(CurrentMessage(Msg::InternalError));
    return *dir;
}

std::optional<QdosHeader> TQlwaTreeViewNodeObject::EntryHeader() const {
    if (entryIndex == -1) return std::nullopt;
    if (entryIndex < -1 || parent == nullptr) throw QlwaError(CurrentMessage(Msg::InternalError));
    return parent->AsDirectory().Entry(entryIndex);
}

TQlwaMap& TQlwaTreeViewNodeObject::ContainerMap() const {
    if (map) return *map;
    return file->Map();
}

std::optional<std::string> ListingRefusal(const TQlwaTreeViewNodeObject& in, const QdosHeader& entry) {
    int depth = 0;  // of the entries of `in`: 0 for a container's
    for (const TQlwaTreeViewNodeObject* at = &in; at != nullptr; at = at->parent) {
        if (at->file && at->file->FirstCluster() == entry.firstCluster()) return errors::kDirectoryChainRepeats;
        if (at->parent != nullptr) ++depth;
    }
    if (WalkBounds::TooDeep(depth)) return errors::kNestedTooDeep;
    return std::nullopt;
}

void ListNodeChildren(TQlwaTreeViewNodeObject& node, const std::function<void(ListedChild)>& add) {
    if (!node.listingRefusal.empty()) throw QlwaError(node.listingRefusal);
    TQlwaDirectory& dir = node.AsDirectory();
    ListDirectory(dir, [&](std::int32_t slot, const QdosHeader& e) {
        const std::uint8_t kind =
            IsDirectoryEntry(e) ? TQlwaTreeViewNodeObject::kDirectory : TQlwaTreeViewNodeObject::kFile;
        ListedChild child;
        child.object = std::make_unique<TQlwaTreeViewNodeObject>(kind, slot, dir.Map(), e.firstCluster(), e.length());
        child.object->parent = &node;
        if (kind == TQlwaTreeViewNodeObject::kDirectory) {
            if (auto refusal = ListingRefusal(node, e)) child.object->listingRefusal = std::move(*refusal);
        }
        child.caption = EntryName(e);
        add(std::move(child));
    });
}

}  // namespace ondrel

namespace ondrel {

ExpansionSummary ExpandSubtree(NodeTree& tree, NodeTree::Node start) {
    ExpansionSummary summary;
    EnteredDirectories entered;
    std::vector<NodeTree::Node> pending{start};
    while (!pending.empty()) {
        const NodeTree::Node node = pending.back();
        pending.pop_back();
        const TQlwaTreeViewNodeObject* object = tree.Object(node);
        if (object == nullptr || !object->file || !object->listingRefusal.empty()) continue;
        if (object->kind != TQlwaTreeViewNodeObject::kContainer &&
            object->kind != TQlwaTreeViewNodeObject::kDirectory) {
            continue;
        }
        if (!entered.Enter(object->ContainerMap(), object->file->FirstCluster())) {
            ++summary.skipped;
            continue;
        }
        try {
            tree.List(node);
        } catch (const std::exception& error) {
            summary.errors.push_back({node, error.what()});
        }
        tree.Expand(node);
        ++summary.expanded;
        const std::vector<NodeTree::Node> children = tree.Children(node);
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
    return summary;
}

}  // namespace ondrel

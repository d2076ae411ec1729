#include "browser/node_object.h"

#include "browser/messages.h"
#include "container/error.h"

namespace ondrel {

TQlwaTreeViewNodeObject::TQlwaTreeViewNodeObject(std::unique_ptr<ByteSource> stream) {
    if (!stream) throw QlwaError(CurrentMessage(15));
    map = std::make_unique<TQlwaMap>(std::move(stream));
    if (!IsValidQlwaHeader(map->Header().data())) throw QlwaError(CurrentMessage(17));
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
        throw QlwaError(CurrentMessage(19));
    }
    kind = kind_;
}

TQlwaTreeViewNodeObject::~TQlwaTreeViewNodeObject() {
    file.reset();
    map.reset();
}

TQlwaDirectory& TQlwaTreeViewNodeObject::AsDirectory() const {
    auto* dir = dynamic_cast<TQlwaDirectory*>(file.get());
    if ((kind != kContainer && kind != kDirectory) || dir == nullptr) throw QlwaError(CurrentMessage(19));
    return *dir;
}

std::optional<QdosHeader> TQlwaTreeViewNodeObject::EntryHeader() const {
    if (entryIndex == -1) return std::nullopt;
    if (entryIndex < -1 || parent == nullptr) throw QlwaError(CurrentMessage(19));
    return parent->AsDirectory().Entry(entryIndex);
}

TQlwaMap& TQlwaTreeViewNodeObject::ContainerMap() const {
    if (map) return *map;
    return file->Map();
}

void ListNodeChildren(TQlwaTreeViewNodeObject& node, const std::function<void(ListedChild)>& add) {
    TQlwaDirectory& dir = node.AsDirectory();
    ListDirectory(dir, [&](std::int32_t slot, const QdosHeader& e) {
        const std::uint8_t kind =
            IsDirectoryEntry(e) ? TQlwaTreeViewNodeObject::kDirectory : TQlwaTreeViewNodeObject::kFile;
        ListedChild child;
        child.object = std::make_unique<TQlwaTreeViewNodeObject>(kind, slot, dir.Map(), e.firstCluster(), e.length());
        child.object->parent = &node;
        child.caption = EntryName(e);
        add(std::move(child));
    });
}

}  // namespace ondrel

// Temporary stand-ins for the tree planner until it lands; removed then.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "container/charset.h"
#include "container/container.h"
#include "container/directory.h"
#include "container/qlwa_map.h"
#include "extraction/export_file.h"
#include "extraction/options.h"
#include "extraction/tree_export.h"

namespace ondrel {

// Turns a walk of a QL directory tree into a flat list of items with the PC path of each, parents
// ahead of their children. PlanTree and the class both make a PC name by passing the entry's name
// through SafePcName. The list links children to parents by position, so its order must stay as
// the walk made it.
class FolderNamer {
public:
    FolderNamer(const ExtractOptions&, Charset charset) : charset_(charset) {}
    std::string Take(const QdosHeader& entry) { return SafePcName(EntryName(entry), charset_); }

private:
    Charset charset_;
};

// parent is the parent's position in the list plus one; 0 means the item lies directly below the
// starting directory.
struct PlannedItem {
    bool directory;
    std::string qlPath;
    std::string pcPath;
    QdosHeader header;
    std::size_t parent;
};

// at[d] holds the parent number for entries at depth d, and the resize drops levels the walk has
// left. If docs is the first item, its number 1 is pushed, so an entry at depth 1 gets parent 1
// and takes its path from items[0]. onError is called without a test, so it must hold a function.
inline std::vector<PlannedItem> PlanTree(TQlwaMap& map, TQlwaDirectory& dir, const ExtractOptions&, Charset charset,
                                         const std::function<void(const std::string&, const std::string&)>& onError) {
    std::vector<PlannedItem> items;
    std::vector<std::size_t> at{0};
    WalkOptions walk;
    walk.recursive = true;
    walk.onDirectoryError = [&](const TreeEntry& d, const std::exception& e) { onError(decodeText(d.path, charset), e.what()); };
    WalkTree(map, dir, "", walk, [&](const TreeEntry& t) {
        at.resize(static_cast<std::size_t>(t.depth) + 1);
        PlannedItem item{IsDirectoryEntry(t.header), decodeText(t.path, charset), "", t.header, at.back()};
        const std::string name = SafePcName(EntryName(t.header), charset);
        item.pcPath = item.parent == 0 ? name : items[item.parent - 1].pcPath + "/" + name;
        items.push_back(item);
        if (item.directory) at.push_back(items.size());
    });
    return items;
}

}  // namespace ondrel

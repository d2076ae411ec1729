#include "extraction/tree_plan.h"

#include <memory>

#include "container/container.h"
#include "container/error.h"

namespace ondrel {

std::vector<PlannedItem> PlanTree(TQlwaMap& map, TQlwaDirectory& dir, const ExtractOptions& options, Charset charset,
                                  const std::function<void(const std::string& qlPath, const std::string& message)>& onError) {
    std::vector<PlannedItem> items;
    // The folders being named, from the top down to the one the walk is in:
    // the directory item each stands for (index + 1, 0 for the top) and its
    // namer. A folder's namer goes when the walk leaves it.
    struct Folder {
        std::size_t item;
        FolderNamer namer;
    };
    std::vector<Folder> folders;
    folders.push_back({0, FolderNamer(options, charset)});
    WalkOptions walk;
    walk.recursive = true;
    walk.onDirectoryError = [&](const TreeEntry& d, const std::exception& error) {
        if (onError) onError(decodeText(d.path, charset), error.what());
    };
    auto plan = [&](const TreeEntry& t) {
        folders.erase(folders.begin() + t.depth + 1, folders.end());
        Folder& folder = folders.back();
        PlannedItem item;
        item.directory = IsDirectoryEntry(t.header);
        item.qlPath = decodeText(t.path, charset);
        item.header = t.header;
        item.parent = folder.item;
        const std::string name = folder.namer.Take(t.header);
        item.pcPath = folder.item == 0 ? name : items[folder.item - 1].pcPath + "/" + name;
        items.push_back(std::move(item));
        if (items.back().directory) folders.push_back({items.size(), FolderNamer(options, charset)});
    };
    try {
        WalkTree(map, dir, "", walk, plan);
    } catch (const QlwaError& error) {
        // The starting directory itself could not be read to its end: what
        // was listed before stays planned.
        if (onError) onError(".", error.what());
    }
    return items;
}

}  // namespace ondrel

#include "extraction/tree_plan.h"

#include <limits>
#include <memory>
#include <utility>

#include "container/container.h"
#include "container/error.h"
#include "container/path_text.h"

namespace ondrel {

namespace {

// The items from the top down to item i (by index), of the chain of parents.
std::vector<std::size_t> chain(const std::vector<PlannedItem>& items, std::size_t i) {
    std::vector<std::size_t> up;
    for (std::size_t k = i + 1; k != 0; k = items[k - 1].parent) up.push_back(k - 1);
    return {up.rbegin(), up.rend()};
}

}  // namespace

void TreePlan::Add(const MediumEntry& entry, std::size_t parent, std::string_view pcName) {
    // A PC name is one QL name of at most 36 bytes in UTF-8 and a suffix.
    if (pcName.size() > std::numeric_limits<std::uint16_t>::max()) throw QlwaError("PC name too long");
    PlannedItem item;
    item.header = entry.header;
    item.ref = entry.ref;
    item.parent = parent;
    item.pcName = names_.size();
    item.pcNameSize = static_cast<std::uint16_t>(pcName.size());
    item.directory = IsDirectoryEntry(entry.header);
    names_ += pcName;
    items_.push_back(item);
}

void TreePlan::Remove(const std::vector<bool>& drop) {
    std::vector<std::size_t> kept(items_.size() + 1, 0);  // by index + 1: the new index + 1
    std::size_t n = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (drop[i]) continue;
        PlannedItem item = items_[i];
        item.parent = kept[item.parent];
        items_[n++] = item;
        kept[i + 1] = n;
    }
    items_.resize(n);
}

void TreePlan::MarkUnlisted(const std::set<std::string>& qlPaths) {
    if (qlPaths.empty()) return;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].directory && qlPaths.count(QlPath(i)) > 0) items_[i].unlisted = true;
    }
}

std::string_view TreePlan::PcName(std::size_t i) const {
    return std::string_view(names_).substr(items_[i].pcName, items_[i].pcNameSize);
}

std::string TreePlan::PcPath(std::size_t i) const {
    std::string path;
    bool first = true;
    for (const std::size_t k : chain(items_, i)) {
        if (!std::exchange(first, false)) path += '/';
        path += PcName(k);
    }
    return path;
}

std::string TreePlan::QlPath(std::size_t i) const {
    // As the walk joins escaped names (a '/' between any two, empty ones
    // too), shown whole as ls and find show it.
    std::string path;
    bool first = true;
    for (const std::size_t k : chain(items_, i)) {
        if (!std::exchange(first, false)) path += '/';
        AppendEscapedName(path, EntryName(items_[k].header));
    }
    return ShownText(path, charset_);
}

TreePlan PlanTree(Medium& medium, const MediumEntry& dir, const ExtractOptions& options, Charset charset,
                  const std::function<void(const std::string& qlPath, const std::string& message)>& onError) {
    TreePlan plan(charset);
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
    walk.escapedPaths = true;
    // The paths of the directories that could not be listed to their end.
    std::set<std::string> unlisted;
    auto failed = [&](const std::string& qlPath, const std::string& message) {
        unlisted.insert(qlPath);
        if (onError) onError(qlPath, message);
    };
    walk.onDirectoryError = [&](const TreeEntry& d, const std::exception& error) {
        failed(ShownText(d.path, charset), error.what());
    };
    auto visit = [&](const TreeEntry& t) {
        folders.erase(folders.begin() + t.depth + 1, folders.end());
        Folder& folder = folders.back();
        plan.Add(t.Entry(), folder.item, folder.namer.Take(t.header));
        if (plan[plan.Size() - 1].directory) folders.push_back({plan.Size(), FolderNamer(options, charset)});
    };
    try {
        WalkTree(medium, dir, "", walk, visit);
    } catch (const QlwaError& error) {
        // The starting directory itself could not be read to its end: what
        // was listed before stays planned.
        failed(".", error.what());
    }
    plan.MarkUnlisted(unlisted);
    return plan;
}

}  // namespace ondrel

#include "container/container.h"

#include "container/path_text.h"

#include <algorithm>
#include <set>

#include "container/error.h"

namespace ondrel {

Container::Container(std::unique_ptr<ByteSource> source)
    : map_(std::make_unique<TQlwaMap>(std::move(source))),
      root_(std::make_unique<TQlwaDirectory>(*map_, map_->Header().rootCluster(), map_->Header().rootLength())) {}

Container::~Container() {
    root_.reset();
    map_.reset();
}

std::unique_ptr<TQlwaCachedFile> OpenEntry(TQlwaMap& map, const QdosHeader& entry) {
    if (IsDirectoryEntry(entry)) {
        return std::make_unique<TQlwaDirectory>(map, entry.firstCluster(), entry.length());
    }
    return std::make_unique<TQlwaCachedFile>(map, entry.firstCluster(), entry.length());
}

namespace {

// One directory being listed by WalkTree.
struct WalkLevel {
    std::unique_ptr<TQlwaDirectory> owned;  // empty for the directory the walk starts in
    TQlwaDirectory* dir = nullptr;
    TreeEntry entry;  // the directory's own entry (not set for the start)
    std::string prefix;
    int depth = 0;
    std::int32_t slots = 0;
    std::int32_t next = 0;
    std::uint32_t checked = 0;  // chain positions checked against the clusters already listed
};

}  // namespace

// The walk keeps its own stack of levels, so a deeply nested (damaged)
// container cannot exhaust the call stack. A directory is entered at most
// once per walk, and no cluster is listed twice as part of a directory: a
// directory chain that loops, or that runs into another directory, stops
// with an error where it does. Together these bound a walk by the size of
// the container, whatever its links say.
void WalkTree(TQlwaMap& map, TQlwaDirectory& dir, const std::string& prefix, const WalkOptions& options,
              const std::function<void(const TreeEntry&)>& visit) {
    const std::uint32_t recordsPerCluster = map.ClusterSize() / 64;
    std::set<std::uint16_t> entered{dir.FirstCluster()};
    std::set<std::uint16_t> listed;
    std::vector<WalkLevel> stack;
    auto enter = [&](std::unique_ptr<TQlwaDirectory> owned, TQlwaDirectory& d, TreeEntry entry, std::string path,
                     int depth) {
        WalkLevel level;
        level.owned = std::move(owned);
        level.dir = &d;
        level.entry = std::move(entry);
        level.prefix = std::move(path);
        level.depth = depth;
        level.slots = std::min(d.EntryCount(), kMaxDirectorySlots);
        stack.push_back(std::move(level));
    };
    enter(nullptr, dir, TreeEntry{}, prefix, 0);
    while (!stack.empty()) {
        WalkLevel& top = stack.back();
        if (top.next >= top.slots) {
            stack.pop_back();
            continue;
        }
        const std::int32_t slot = top.next++;
        QdosHeader e;
        try {
            e = top.dir->Entry(slot);
            const std::uint32_t position = static_cast<std::uint32_t>(slot + 1) / recordsPerCluster;
            for (; top.checked <= position; ++top.checked) {
                if (!listed.insert(top.dir->ChainEntry(top.checked)).second) {
                    throw QlwaError(errors::kDirectoryChainRepeats);
                }
            }
        } catch (const QlwaError& error) {
            if (stack.size() == 1 || !options.onDirectoryError) throw;
            const TreeEntry failed = std::move(top.entry);
            stack.pop_back();
            options.onDirectoryError(failed, error);
            continue;
        }
        if (IsEmptyEntry(e)) continue;
        TreeEntry entry;
        const std::string name = options.escapedPaths ? EscapedName(EntryName(e)) : EntryName(e);
        entry.path = top.prefix.empty() ? name : top.prefix + "/" + name;
        entry.slot = slot;
        entry.depth = top.depth;
        entry.header = e;
        visit(entry);
        if (!options.recursive || !IsDirectoryEntry(e) || !entered.insert(e.firstCluster()).second) continue;
        auto sub = std::make_unique<TQlwaDirectory>(map, e.firstCluster(), e.length());
        TQlwaDirectory& subDir = *sub;
        std::string path = entry.path;
        const int depth = top.depth + 1;
        enter(std::move(sub), subDir, std::move(entry), std::move(path), depth);
    }
}

std::optional<TreeEntry> FindEntry(Container& container, const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::unique_ptr<TQlwaDirectory> owned;
    TQlwaDirectory* dir = &container.root();
    std::optional<TreeEntry> found;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (found && !IsDirectoryEntry(found->header)) return std::nullopt;
        if (found) {
            owned = std::make_unique<TQlwaDirectory>(container.map(), found->header.firstCluster(),
                                                     found->header.length());
            dir = owned.get();
        }
        std::optional<TreeEntry> match;
        ListDirectory(*dir, [&](std::int32_t slot, const QdosHeader& e) {
            if (match || EntryName(e) != name) return;
            TreeEntry t;
            t.path = path.substr(0, slash == std::string::npos ? path.size() : slash);
            t.slot = slot;
            t.depth = found ? found->depth + 1 : 0;
            t.header = e;
            match = t;
        });
        if (!match) return std::nullopt;
        found = match;
        if (slash == std::string::npos) return found;
        start = slash + 1;
    }
}

}  // namespace ondrel

#include "container/container.h"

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

void walk(TQlwaMap& map, TQlwaDirectory& dir, const std::string& prefix, int depth, const WalkOptions& options,
          const std::function<void(const TreeEntry&)>& visit, std::set<std::uint16_t>& open) {
    ListDirectory(dir, [&](std::int32_t slot, const QdosHeader& e) {
        TreeEntry entry;
        entry.path = prefix.empty() ? EntryName(e) : prefix + "/" + EntryName(e);
        entry.slot = slot;
        entry.depth = depth;
        entry.header = e;
        visit(entry);
        if (!options.recursive || !IsDirectoryEntry(e)) return;
        if (!open.insert(e.firstCluster()).second) return;
        TQlwaDirectory sub(map, e.firstCluster(), e.length());
        try {
            walk(map, sub, entry.path, depth + 1, options, visit, open);
        } catch (const QlwaError& error) {
            open.erase(e.firstCluster());
            if (!options.onDirectoryError) throw;
            options.onDirectoryError(entry, error);
            return;
        }
        open.erase(e.firstCluster());
    });
}

}  // namespace

void WalkTree(TQlwaMap& map, TQlwaDirectory& dir, const std::string& prefix, const WalkOptions& options,
              const std::function<void(const TreeEntry&)>& visit) {
    std::set<std::uint16_t> open{dir.FirstCluster()};
    walk(map, dir, prefix, 0, options, visit, open);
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

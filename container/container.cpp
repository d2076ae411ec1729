#include "container/container.h"

#include <algorithm>

#include "container/error.h"
#include "container/path_text.h"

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

// One directory being listed by WalkTree. Its path is not kept: it is the
// first pathLength bytes of the walk's one path string.
struct WalkLevel {
    std::unique_ptr<TQlwaDirectory> owned;  // empty for the directory the walk starts in
    TQlwaDirectory* dir = nullptr;
    QdosHeader header;      // the directory's own entry (not set for the start)
    std::int32_t slot = 0;  // of that entry in its parent
    std::size_t pathLength = 0;
    std::int32_t slots = 0;
    std::int32_t next = 0;
    WalkBounds::Listing listing;
};

}  // namespace

// The walk keeps its own stack of levels, so a deeply nested (damaged)
// container cannot exhaust the call stack, and one path string that grows
// and shrinks as it descends and climbs back. Its WalkBounds enter a
// directory at most once per walk and list no cluster twice as part of a
// directory: a directory chain that loops, or that runs into another
// directory, stops with an error where it does. Together these bound a
// walk by the size of the container, whatever its links say.
void WalkTree(TQlwaMap& map, TQlwaDirectory& dir, const std::string& prefix, const WalkOptions& options,
              const std::function<void(const TreeEntry&)>& visit) {
    WalkBounds bounds;
    bounds.Enter(dir.FirstCluster());
    std::vector<WalkLevel> stack;
    TreeEntry current;
    current.path = prefix;
    // The directory of level `at` as an entry, for its error.
    auto levelEntry = [&](const WalkLevel& level, int depth) {
        TreeEntry t;
        t.path = current.path.substr(0, level.pathLength);
        t.slot = level.slot;
        t.depth = depth;
        t.header = level.header;
        return t;
    };
    auto enter = [&](std::unique_ptr<TQlwaDirectory> owned, TQlwaDirectory& d) {
        WalkLevel level;
        level.owned = std::move(owned);
        level.dir = &d;
        level.header = current.header;
        level.slot = current.slot;
        level.pathLength = current.path.size();
        level.slots = ListedSlots(d);
        stack.push_back(std::move(level));
    };
    enter(nullptr, dir);
    while (!stack.empty()) {
        WalkLevel& top = stack.back();
        const int depth = static_cast<int>(stack.size()) - 1;  // of the entries of top
        const bool allRead = top.next >= top.slots;
        const std::int32_t slot = top.next++;
        QdosHeader e;
        try {
            if (allRead) {
                // Every slot read: a length the container cannot hold is
                // an error all the same.
                top.dir->CheckLength();
                stack.pop_back();
                continue;
            }
            e = top.dir->Entry(slot);
            bounds.Listed(*top.dir, slot, top.listing);
        } catch (const QlwaError& error) {
            if (stack.size() == 1 || !options.onDirectoryError) throw;
            const TreeEntry failed = levelEntry(top, depth - 1);
            stack.pop_back();
            options.onDirectoryError(failed, error);
            continue;
        }
        if (IsEmptyEntry(e)) continue;
        current.path.resize(top.pathLength);
        // Below the first level every name follows a '/', an empty one too,
        // so that the child of a directory with no name is not shown as an
        // entry of the top.
        if (depth > 0 || !current.path.empty()) current.path += '/';
        if (options.escapedPaths) {
            AppendEscapedName(current.path, EntryName(e));
        } else {
            current.path += EntryName(e);
        }
        current.slot = slot;
        current.depth = depth;
        current.header = e;
        visit(current);
        if (!options.recursive || !IsDirectoryEntry(e) || bounds.Entered(e.firstCluster())) continue;
        if (WalkBounds::TooDeep(depth)) {
            const QlwaError error(errors::kNestedTooDeep);
            if (!options.onDirectoryError) throw error;
            options.onDirectoryError(current, error);
            continue;
        }
        bounds.Enter(e.firstCluster());
        auto sub = std::make_unique<TQlwaDirectory>(map, e.firstCluster(), e.length());
        TQlwaDirectory& subDir = *sub;
        enter(std::move(sub), subDir);
    }
}

}  // namespace ondrel

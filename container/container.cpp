#include "container/container.h"

#include <algorithm>

#include "container/error.h"
#include "container/path_text.h"

namespace ondrel {

namespace {

// One directory being listed by WalkTree. Its path is not kept: it is the
// first pathLength bytes of the walk's one path string.
struct WalkLevel {
    std::unique_ptr<DirectoryCursor> cursor;
    QdosHeader header;      // the directory's own entry (not set for the start)
    std::uint64_t ref = 0;  // and its handle
    std::int32_t slot = 0;  // of that entry in its parent
    std::size_t pathLength = 0;
    std::uint32_t slots = 0;
    std::uint32_t next = 0;
};

}  // namespace

// The walk keeps its own stack of levels, so a deeply nested (damaged)
// medium cannot exhaust the call stack, and one path string that grows
// and shrinks as it descends and climbs back. Its WalkBounds enter a
// directory at most once per walk and list no unit twice as part of a
// directory: a directory chain that loops, or that runs into another
// directory, stops with an error where it does. Together these bound a
// walk by the size of the medium, whatever its links say.
void WalkTree(Medium& medium, const MediumEntry& dir, const std::string& prefix, const WalkOptions& options,
              const std::function<void(const TreeEntry&)>& visit) {
    WalkBounds bounds;
    bounds.Enter(dir.ref);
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
        t.ref = level.ref;
        return t;
    };
    auto enter = [&](std::unique_ptr<DirectoryCursor> cursor) {
        WalkLevel level;
        level.slots = cursor->Slots();
        level.cursor = std::move(cursor);
        level.header = current.header;
        level.ref = current.ref;
        level.slot = current.slot;
        level.pathLength = current.path.size();
        stack.push_back(std::move(level));
    };
    enter(medium.OpenDirectory(dir, &bounds));
    while (!stack.empty()) {
        WalkLevel& top = stack.back();
        const int depth = static_cast<int>(stack.size()) - 1;  // of the entries of top
        const bool allRead = top.next >= top.slots;
        const std::uint32_t slot = top.next++;
        MediumEntry e;
        try {
            if (allRead) {
                // Every slot read: a length the medium cannot hold is an
                // error all the same.
                top.cursor->Finish();
                stack.pop_back();
                continue;
            }
            e = top.cursor->Entry(slot);
        } catch (const QlwaError& error) {
            if (stack.size() == 1 || !options.onDirectoryError) throw;
            const TreeEntry failed = levelEntry(top, depth - 1);
            stack.pop_back();
            options.onDirectoryError(failed, error);
            continue;
        }
        if (IsEmptyEntry(e.header)) continue;
        current.path.resize(top.pathLength);
        // Below the first level every name follows a '/', an empty one too,
        // so that the child of a directory with no name is not shown as an
        // entry of the top.
        if (depth > 0 || !current.path.empty()) current.path += '/';
        if (options.escapedPaths) {
            AppendEscapedName(current.path, EntryName(e.header));
        } else {
            current.path += EntryName(e.header);
        }
        current.slot = static_cast<std::int32_t>(slot);
        current.depth = depth;
        current.header = e.header;
        current.ref = e.ref;
        visit(current);
        if (!options.recursive || !IsDirectoryEntry(e.header) || bounds.Entered(e.ref)) continue;
        if (WalkBounds::TooDeep(depth)) {
            const QlwaError error(errors::kNestedTooDeep);
            if (!options.onDirectoryError) throw error;
            options.onDirectoryError(current, error);
            continue;
        }
        bounds.Enter(e.ref);
        std::unique_ptr<DirectoryCursor> sub;
        try {
            sub = medium.OpenDirectory(e, &bounds);
        } catch (const QlwaError& error) {
            if (!options.onDirectoryError) throw;
            options.onDirectoryError(current, error);
            continue;
        }
        enter(std::move(sub));
    }
}

void ListMediumDirectory(Medium& medium, const MediumEntry& dir,
                         const std::function<void(std::uint32_t, const MediumEntry&)>& visit, WalkBounds* bounds) {
    const std::unique_ptr<DirectoryCursor> cursor = medium.OpenDirectory(dir, bounds);
    const std::uint32_t n = cursor->Slots();
    for (std::uint32_t i = 0; i < n; ++i) {
        const MediumEntry e = cursor->Entry(i);
        if (IsEmptyEntry(e.header)) continue;
        visit(i, e);
    }
    cursor->Finish();
}

}  // namespace ondrel

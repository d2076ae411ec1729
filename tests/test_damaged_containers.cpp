// Damaged and hostile containers: each is opened from a file, its whole tree
// walked and every file read, as `ls -R` and `extract -R` do. None may crash
// or hang, each gives the error it must and leaves readable what is intact,
// no allocation outgrows what the container's size allows, and the
// container's bytes are unchanged afterwards.
//
// Allocations are measured by replacing the global operator new of this test
// program: the figures are only gathered inside an AllocationWatch.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <new>

#include "container/bytes.h"
#include "container/container.h"
#include "container/error.h"
#include "container/qxl_medium.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// The four counters below are shared by allocate(), release() and AllocationWatch. They are
// atomics because the global operators may run on any thread, and they are constant-initialized,
// so allocations made during static initialization already find them valid.
std::atomic<bool> gWatching{false};
// Signed on purpose: a block allocated before the watch began but freed during it is subtracted
// without ever having been added, so the count may drop below zero.
std::atomic<std::int64_t> gLive{0};
std::atomic<std::int64_t> gPeak{0};
// Holds the size the caller asked for, not the rounded size malloc gives, so a length taken
// unchecked from a damaged container shows up here as it was requested.
std::atomic<std::size_t> gLargest{0};

// A request for 0 bytes becomes 1 because operator new must return a non-null pointer, while
// malloc(0) may return null, which the next check would turn into bad_alloc.
void* allocate(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    if (gWatching.load(std::memory_order_relaxed)) {
        // The usable size is counted instead of n because release() gets just the pointer and must
        // subtract exactly what was added here. The compound assignment yields the new total,
        // which the peak is then compared with.
        const std::int64_t live = gLive += static_cast<std::int64_t>(malloc_usable_size(p));
        gPeak = std::max(gPeak.load(), live);
        gLargest = std::max(gLargest.load(), n);
    }
    return p;
}

// Deleting a null pointer is legal C++, so null returns early and leaves the count alone.
void release(void* p) {
    if (p == nullptr) return;
    // The size has to be asked for before free(), since the block may not be inspected afterwards.
    if (gWatching.load(std::memory_order_relaxed)) gLive -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

// The replaced forms belong together: each block comes from malloc and goes back through free,
// whichever form of new or delete is used. The sized deletes ignore their size argument because
// release() asks the allocator itself.
void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

// The peak of live bytes allocated, and the largest single request, while
// the watch exists.
class AllocationWatch {
public:
    // The counters are cleared before counting is switched on, so no allocation made under the
    // watch is wiped out. Because all watches share the same counters, two of them must not
    // overlap.
    AllocationWatch() {
        gLive = 0;
        gPeak = 0;
        gLargest = 0;
        gWatching = true;
    }
    // Ending the watch stops the counting but leaves the figures in place until the next watch
    // clears them.
    ~AllocationWatch() { gWatching = false; }
    // Relative to the start of the watch: memory already in use at that moment is not part of it.
    std::int64_t peak() const { return gPeak; }
    std::size_t largest() const { return gLargest; }
};

// Expected data of the intact files, by path.
using Contents = std::map<std::string, Bytes>;

// Opens the container at path, walks the whole tree and reads every file.
// One line per event: "name ok" (read as built), "name: other data (N
// bytes)", "name: ERROR", "dir/" (a directory listed), "dir/: ERROR" (a
// directory that could not be listed to its end), "root: ERROR", "open:
// ERROR".
std::vector<std::string> examine(const std::string& path, const Contents& contents) {
    std::vector<std::string> lines;
    // Declared outside the try block so that the opened container outlives it and can be walked
    // below.
    std::unique_ptr<QxlMedium> container;
    try {
        // A container that fails to open gives a single line, as there is nothing to walk. Only
        // QlwaError is turned into a line here and below; another exception, such as bad_alloc,
        // leaves examine() and fails the test.
        container = std::make_unique<QxlMedium>(FileSource::open(path));
    } catch (const QlwaError& e) {
        lines.push_back(std::string("open: ") + e.what());
        return lines;
    }
    WalkOptions options;
    options.recursive = true;
    // With this handler set, an unreadable directory becomes a line and the walk goes on with its
    // siblings. The line follows those of the entries the directory yielded before it failed, as
    // in "docs/c ok" and then "docs/: unexpected end of QLWA file".
    options.onDirectoryError = [&](const TreeEntry& dir, const std::exception& e) {
        lines.push_back(dir.path + "/: " + e.what());
    };
    auto visit = [&](const TreeEntry& t) {
        // A directory is noted when its parent lists it, before its own entries, so "docs/" comes
        // before "docs/c ok" even if reading docs fails later.
        if (IsDirectoryEntry(t.header)) {
            lines.push_back(t.path + "/");
            return;
        }
        // Errors of a single file are caught inside the visitor; if they escaped, they would end
        // the walk and hide the intact files after it.
        try {
            Bytes data = OpenEntry(container->map(), t.header)->ReadAll();
            // ReadAll returns one zero byte after the data. It is dropped so that the comparison
            // and the reported size cover the data alone: a file of 40 bytes comes back as 41.
            data.pop_back();
            // The lookup goes by path, so a file whose name was damaged counts as "other data"
            // even when its bytes are intact.
            const auto expected = contents.find(t.path);
            if (expected != contents.end() && expected->second == data) {
                lines.push_back(t.path + " ok");
            } else {
                lines.push_back(t.path + ": other data (" + std::to_string(data.size()) + " bytes)");
            }
        } catch (const QlwaError& e) {
            lines.push_back(t.path + ": " + e.what());
        }
    };
    try {
        // Errors of the root itself arrive here as exceptions and not through the handler. Lines
        // gathered before the failure stay, which is why "root: ..." comes last in the expected
        // lists.
        WalkTree(*container, container->Root(), "", options, visit);
    } catch (const QlwaError& e) {
        lines.push_back(std::string("root: ") + e.what());
    }
    return lines;
}

// The tree most cases damage: a, docs/c, then big (three clusters, the last
// in the container, so cutting it spares the rest).
struct Tree {
    ImageBuilder builder;
    ImageBuilder::Node a = 0, docs = 0, c = 0, big = 0;
    Contents contents;

    // The order of the calls matters: it sets the order in which the walk lists the entries, and
    // adding big last puts its clusters at the end of the image, with no spare clusters behind
    // them.
    Tree() : builder(Geometry{.spareClusters = 0}) {
        FileSpec fileSpec{.name = "a", .data = patternData(300, 1)};
        a = builder.addFile(builder.root(), fileSpec);
        contents["a"] = fileSpec.data;
        docs = builder.addDir(builder.root(), "docs");
        fileSpec = FileSpec{.name = "c", .data = patternData(40, 2)};
        c = builder.addFile(docs, fileSpec);
        contents["docs/c"] = fileSpec.data;
        // The free slot checks that the walk passes over unused entries: no expected list has a
        // line for it.
        builder.addFreeSlot(docs);
        // A file's first cluster starts with a 64-byte header copy, so 3 * 512 - 64 = 1472 data
        // bytes fill three clusters exactly. This is the 1472 in the "other data" lines.
        fileSpec = FileSpec{.name = "big", .data = patternData(3 * 512 - 64, 3)};
        big = builder.addFile(builder.root(), fileSpec);
        contents["big"] = fileSpec.data;
    }
    std::uint16_t first(ImageBuilder::Node n) const { return builder.chain(n).front(); }
    // The byte position of the node's entry in the built image, so that a case can overwrite a
    // field by adding its offset, such as 58 for the first cluster.
    std::uint64_t entry(ImageBuilder::Node n) const { return builder.entryOffset(n); }
};

struct Damaged {
    Bytes image;
    Contents contents;
};

// A case: the damage done to the tree's built image (or patched into its
// entries before the build).
Damaged damaged(const std::function<void(Tree&)>& before, const std::function<void(Tree&, Bytes&)>& after) {
    // Each call builds its own tree, so the damage of one case cannot leak into another.
    Tree t;
    // Entry patches have to come before build(), which turns the entries into bytes, while byte
    // damage needs the finished image. An empty function skips its step, so bytesAfter(nullptr)
    // gives the intact image.
    if (before) before(t);
    Bytes image = t.builder.build();
    if (after) after(t, image);
    // The contents remain those of the undamaged tree, so a file counts as "ok" only if it reads
    // back exactly as it was built.
    return {std::move(image), t.contents};
}

Damaged bytesAfter(const std::function<void(Tree&, Bytes&)>& after) { return damaged(nullptr, after); }
// The node is named by a pointer to member because the Tree does not exist yet when a case is
// written down; damaged() creates it and the lambda then picks the node from it.
Damaged entryPatched(ImageBuilder::Node Tree::*node, std::function<void(QdosHeader&)> patch) {
    return damaged([&](Tree& t) { t.builder.patchEntry(t.*node, patch); }, nullptr);
}

// Runs examine() on the image as a real file and compares the lines in order, so an extra, missing
// or misplaced event fails too. The memory limits and the byte comparison apply to each case, the
// intact one included.
void checkExamined(const char* what, const Damaged& d, const std::vector<std::string>& expected) {
    SCOPED_TRACE(what);
    const std::string dir = makeTempDir("damaged");
    const std::string path = writeFile(dir + "/image.win", d.image);
    // The file is made read-only, so for an ordinary user an attempt to open it for writing would
    // fail and show up in the lines.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    std::vector<std::string> lines;
    std::int64_t peak = 0;
    std::size_t largest = 0;
    {
        // The watch covers examine() alone, in a scope of its own, so that the test's later
        // comparisons and file reads are not counted. The figures are copied out before it ends.
        AllocationWatch watch;
        lines = examine(path, d.contents);
        peak = watch.peak();
        largest = watch.largest();
    }
    EXPECT_EQ(lines, expected);
    const auto size = static_cast<std::int64_t>(d.image.size());
    // The limits grow with the image and not with the lengths it claims. An image of 10,240 bytes
    // allows a single request of 75,776 bytes and a peak of 1,069,056, so a buffer sized from a
    // length field of 0xFFFFFFFF would exceed both by far.
    EXPECT_LE(largest, d.image.size() + 65536);
    EXPECT_LE(peak, 2 * size + (1 << 20));
    EXPECT_EQ(readFile(path), d.image) << "the container was changed";
    std::filesystem::remove_all(dir);
}

}  // namespace

TEST(DamagedContainers, EachGivesItsErrorAndKeepsTheRest) {
    struct Case {
        const char* what;
        Damaged container;
        std::vector<std::string> expected;
    };
    // The lines of an undamaged tree in walk order: the contents of docs come before big, its next
    // sibling.
    const std::vector<std::string> intact = {"a ok", "docs/", "docs/c ok", "big ok"};
    const Case cases[] = {
        {"intact", bytesAfter(nullptr), intact},
        {"truncated header",
         bytesAfter([](Tree&, Bytes& i) { i.resize(40); }),
         {"open: Not a QXL.WIN-formatted file !"}},
        {"clusters of 32 MB in a small file",
         bytesAfter([](Tree&, Bytes& i) { setWord(i, 34, 0xFFFF); }),
         {"root: unexpected end of QLWA file"}},
        {"truncated map",
         bytesAfter([](Tree&, Bytes& i) { i.resize(64 + 100); }),
         {"root: unexpected end of QLWA file"}},
        {"truncated data cluster",
         bytesAfter([](Tree& t, Bytes& i) { i.resize(std::size_t{t.builder.chain(t.big).back()} * 512 + 100); }),
         {"a ok", "docs/", "docs/c ok", "big: unexpected end of QLWA file"}},
        {"link out of range",
         bytesAfter([](Tree& t, Bytes& i) { setMapEntry(i, t.first(t.big), 9999); }),
         {"a ok", "docs/", "docs/c ok", "big: cluster index too big"}},
        {"link to the cluster count",
         bytesAfter([](Tree& t, Bytes& i) { setMapEntry(i, t.first(t.big), t.builder.clusterCount()); }),
         {"a ok", "docs/", "docs/c ok", "big: cluster index too big"}},
        {"file chain looping on itself",
         bytesAfter([](Tree& t, Bytes& i) { setMapEntry(i, t.builder.chain(t.big)[1], t.first(t.big)); }),
         {"a ok", "docs/", "docs/c ok", "big: other data (1472 bytes)"}},
        {"file chain running into another file",
         bytesAfter([](Tree& t, Bytes& i) { setMapEntry(i, t.builder.chain(t.big)[1], t.first(t.c)); }),
         {"a ok", "docs/", "docs/c ok", "big: other data (1472 bytes)"}},
        {"file chain ending early",
         bytesAfter([](Tree& t, Bytes& i) { setMapEntry(i, t.builder.chain(t.big)[1], 0); }),
         {"a ok", "docs/", "docs/c ok", "big: unexpected end of QLWA file"}},
        {"file at first cluster 0",
         entryPatched(&Tree::c, [](QdosHeader& e) { putBe16(e.bytes().data() + 58, 0); }),
         {"a ok", "docs/", "docs/c: unexpected end of QLWA file", "big ok"}},
        {"directory at first cluster 0",
         entryPatched(&Tree::docs, [](QdosHeader& e) { putBe16(e.bytes().data() + 58, 0); }),
         {"a ok", "docs/", "docs/: unexpected end of QLWA file", "big ok"}},
        {"file length 0xFFFFFFFF",
         entryPatched(&Tree::a, [](QdosHeader& e) { putBe32(e.bytes().data(), 0xFFFFFFFF); }),
         {"a: unexpected end of QLWA file", "docs/", "docs/c ok", "big ok"}},
        {"file length just past the container",
         damaged(
             [](Tree& t) {
                 t.builder.patchEntry(t.a, [&t](QdosHeader& e) {
                     // One byte more than all clusters together, the smallest length that cannot
                     // fit. A check that is off by one would let it through, unlike the huge
                     // lengths in the other cases.
                     putBe32(e.bytes().data(), std::uint32_t{t.builder.clusterCount()} * 512 + 1);
                 });
             },
             nullptr),
         {"a: unexpected end of QLWA file", "docs/", "docs/c ok", "big ok"}},
        {"file length below 64",
         entryPatched(&Tree::a, [](QdosHeader& e) { putBe32(e.bytes().data(), 10); }),
         {"a: internal error: past end of buffer", "docs/", "docs/c ok", "big ok"}},
        {"root length the container cannot hold",
         bytesAfter([](Tree&, Bytes& i) { setLong(i, 54, 0x7FFFFFC0); }),
         {"a ok", "docs/", "docs/c ok", "big ok", "root: unexpected end of QLWA file"}},
        {"root length 0xFFFFFFFF (not a negative count)",
         bytesAfter([](Tree&, Bytes& i) { setLong(i, 54, 0xFFFFFFFF); }),
         {"a ok", "docs/", "docs/c ok", "big ok", "root: unexpected end of QLWA file"}},
        {"root length not a multiple of 64", bytesAfter([](Tree&, Bytes& i) { setLong(i, 54, 4 * 64 + 63); }), intact},
        {"directory length not a multiple of 64",
         entryPatched(&Tree::docs, [](QdosHeader& e) { putBe32(e.bytes().data(), 2 * 64 + 10); }), intact},
        {"directory length the container cannot hold",
         entryPatched(&Tree::docs, [](QdosHeader& e) { putBe32(e.bytes().data(), 0x7FFFFFC0); }),
         {"a ok", "docs/", "docs/c ok", "docs/: unexpected end of QLWA file", "big ok"}},
        {"name length above 36",
         entryPatched(&Tree::c,
                      [](QdosHeader& e) {
                          // The whole name field is filled so that the result is known: with the
                          // length word of 0xFFFF below, the name must stop at 36 letters and not
                          // run on into the fields behind it. The new path is not in the contents,
                          // hence "other data (40 bytes)".
                          std::memset(e.bytes().data() + 16, 'n', 36);
                          putBe16(e.bytes().data() + 14, 0xFFFF);
                      }),
         {"a ok", "docs/", "docs/" + std::string(36, 'n') + ": other data (40 bytes)", "big ok"}},
        {"directory chain looping on itself",
         damaged(
             [](Tree& t) { t.builder.patchEntry(t.docs, [](QdosHeader& e) { putBe32(e.bytes().data(), 64 * 20); }); },
             [](Tree& t, Bytes& i) { setMapEntry(i, t.first(t.docs), t.first(t.docs)); }),
         {"a ok", "docs/", "docs/c ok", "docs/: directory chain revisits a cluster", "big ok"}},
        {"directory chain running into the root",
         damaged(
             [](Tree& t) { t.builder.patchEntry(t.docs, [](QdosHeader& e) { putBe32(e.bytes().data(), 64 * 20); }); },
             [](Tree& t, Bytes& i) { setMapEntry(i, t.first(t.docs), t.first(t.builder.root())); }),
         {"a ok", "docs/", "docs/c ok", "docs/: directory chain revisits a cluster", "big ok"}},
        {"root chain looping on itself",
         bytesAfter([](Tree& t, Bytes& i) {
             // A cluster of 512 bytes holds 8 slots of 64, so a length of 20 slots forces the
             // listing to follow the link out of the first cluster. With the real length the loop
             // would never be reached.
             setLong(i, 54, 64 * 20);
             setMapEntry(i, t.first(t.builder.root()), t.first(t.builder.root()));
         }),
         {"a ok", "docs/", "docs/c ok", "big ok", "root: directory chain revisits a cluster"}},
        {"directory that is its own entry",
         bytesAfter([](Tree& t, Bytes& i) {
             // The entry docs/c takes over the first cluster of docs, and the type word set below
             // makes it a directory. Entering it would list docs again without end; the expected
             // lines name it once as "docs/c/" and hold no error.
             setWord(i, t.entry(t.c) + 58, t.first(t.docs));
             setWord(i, t.entry(t.c) + 4, 0x00FF);
         }),
         {"a ok", "docs/", "docs/c/", "big ok"}},
    };
    for (const Case& c : cases) checkExamined(c.what, c.container, c.expected);
}

TEST(DamagedContainers, SlotsBeyondTheLimitAreNotListed) {
    // 65,536 slots: the last one (slot 65,535) is out of reach.
    Geometry g;
    // Clusters of 32 KB keep the chain short: the root's 65,536 slots of 64 bytes take 4 MB, some
    // 128 clusters instead of more than 8,000.
    g.sectorsPerCluster = 64;
    ImageBuilder b(g);
    // Counting from 0, the free slots take 0 to 65,533, "last" takes 65,534 and "hidden" 65,535.
    // This places the two files on either side of the limit.
    for (int i = 0; i < 65534; ++i) b.addFreeSlot(b.root());
    b.addFile(b.root(), "last", "x");
    b.addFile(b.root(), "hidden", "y");
    checkExamined("65,536 slots", {b.build(), {{"last", bytesOf("x")}}}, {"last ok"});
}

TEST(DamagedContainers, DeepAndDuplicatedDirectoriesAreWalkedOnce) {
    // 20,000 nested directories: the walk descends 64 levels, names the
    // directory it does not enter, and goes on with the rest of the tree.
    {
        ImageBuilder b;
        auto d = b.root();
        // d moves on to the new directory each time, so the directories form one chain and not
        // 20,000 siblings.
        for (int i = 0; i < 20000; ++i) d = b.addDir(d, "d");
        // A sibling of the outermost directory, listed after it, so it is reached only if the walk
        // recovers from the depth error.
        b.addFile(b.root(), "after", "x");
        QxlMedium c(std::make_unique<MemorySource>(b.build()));
        WalkOptions options;
        options.recursive = true;
        std::vector<std::pair<std::string, std::string>> errors;
        options.onDirectoryError = [&](const TreeEntry& dir, const std::exception& error) {
            errors.emplace_back(dir.path, error.what());
        };
        int entries = 0, deepest = 0;
        std::string last;
        WalkTree(c, c.Root(), "", options, [&](const TreeEntry& t) {
            ++entries;
            deepest = std::max(deepest, t.depth);
            last = t.path;
        });
        // The 64 directories at depths 0 to 63, plus "after". The one at depth 63 is still listed
        // but not entered, which is why the deepest depth is one below the limit.
        EXPECT_EQ(entries, kMaxNestingDepth + 1);
        EXPECT_EQ(deepest, kMaxNestingDepth - 1);
        EXPECT_EQ(last, "after");
        std::string deepPath = "d";
        // Gives 64 names joined by slashes, the path of the directory at depth 63.
        for (int i = 1; i < kMaxNestingDepth; ++i) deepPath += "/d";
        // An ASSERT, because errors[0] is read next and must exist.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], std::pair(deepPath, std::string("directories nested too deep")));
        // Without a handler the error passes on.
        options.onDirectoryError = nullptr;
        EXPECT_THROW(WalkTree(c, c.Root(), "", options, [](const TreeEntry&) {}), QlwaError);
    }
    // 40 levels, each directory holding its child twice (two entries with
    // one chain): 2^40 paths, but each directory is entered once.
    {
        const Bytes image = sharedDirectoryChain(40);
        QxlMedium c(std::make_unique<MemorySource>(image));
        // No error handler is set, so meeting a directory a second time must pass silently: if it
        // were reported as an error, the walk would throw and fail the test.
        WalkOptions options;
        options.recursive = true;
        std::vector<std::string> paths;
        WalkTree(c, c.Root(), "", options, [&](const TreeEntry& t) { paths.push_back(t.path); });
        // 40 directories are entered, each listing its two entries once: 40 * 2 = 80. The walk
        // goes down through the first entries, and the second ones follow on the way back up, so
        // the root's comes last.
        ASSERT_EQ(paths.size(), 80u);
        EXPECT_EQ(paths[0], "d");
        EXPECT_EQ(paths[1], "d/d");
        EXPECT_EQ(paths[79], "d");  // the root's second entry, listed but not entered
    }
}

// The tree a mount serves, without FUSE: names and bytes against what
// extract -R writes, attributes, damaged and hostile containers, and many
// readers at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "browser/messages.h"
#include "container/bytes.h"
#include "container/ql_time.h"
#include "container/qxl_medium.h"
#include "container/source.h"
#include "mount/mount_tree.h"
#include "tests/support/cli_run.h"
#include "tests/support/demo_image.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"
#include "tests/support/mount_fixtures.h"
#include "tests/support/tree_snapshot.h"

using namespace ondrel;
using namespace ondrel::test;
namespace fs = std::filesystem;

namespace {

// Stands in for a date where an entry has none: the attributes test expects it back for the root
// and for the undated file.
constexpr std::int64_t kContainerTime = 1700000000;

// The log is declared before the tree, so the tree, whose callback writes to the log, is destroyed
// first.
struct Served {
    std::vector<std::string> log;
    std::unique_ptr<MountTree> tree;
};

// Serves a copy of the image held in memory. The result lives on the heap because the tree's
// callback keeps the address of the log beside it; handing on the unique_ptr leaves that address
// as it was.
std::unique_ptr<Served> serve(const Bytes& image, int style = kTagSimple, Charset charset = Charset::Windows1252) {
    auto s = std::make_unique<Served>();
    MountSettings settings;
    settings.style = style;
    settings.charset = charset;
    settings.containerTime = kContainerTime;
    auto* log = &s->log;
    s->tree = std::make_unique<MountTree>(std::make_unique<QxlMedium>(std::make_unique<MemorySource>(image)), settings,
                                          [log](const std::string& line) { log->push_back(line); });
    return s;
}

// Returns the errno value carried by a MountFailure, or 0 when the work finishes without one.
// Other exception types pass through and fail the test that called it.
int failureCode(const std::function<void()>& work) {
    try {
        work();
    } catch (const MountFailure& f) {
        return f.code();
    }
    return 0;
}

// Reads a file through one handle until a read returns 0 bytes. The piece size sets how much each
// request asks for, so a test can make requests fall across boundaries inside the file.
std::string readAllServed(MountTree& tree, MountIno ino, std::size_t piece = 1000) {
    const auto opened = tree.Open(ino);
    std::string out;
    std::vector<std::uint8_t> buf(piece);
    // The offset is the number of bytes gathered so far, so a read that returns less than a full
    // piece is continued where it stopped, without a gap or a repeat.
    for (std::size_t got; (got = tree.Read(opened.handle, out.size(), buf.data(), piece)) > 0;) {
        out.append(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got));
    }
    tree.Release(opened.handle);
    return out;
}

// Everything the tree serves, as a snapshot of a folder would show it.
void snapshotServed(MountTree& tree, MountIno folder, const std::string& prefix, TreeSnapshot& out) {
    // The entries are gathered first and visited afterwards, so ReadDir has returned before the
    // recursion calls the tree again.
    std::vector<std::pair<std::string, MountAttr>> entries;
    tree.ReadDir(folder, 0, [&](const std::string& name, const MountAttr& a, std::uint64_t) {
        entries.emplace_back(name, a);
        return true;
    });
    for (const auto& [name, a] : entries) {
        const std::string path = prefix.empty() ? name : prefix + "/" + name;
        if (a.directory) {
            // A folder is recorded as "/" under its own path, so an empty folder also counts in
            // the comparison with the extracted one.
            out[path] = "/";
            snapshotServed(tree, a.ino, path, out);
        } else {
            out[path] = readAllServed(tree, a.ino);
        }
    }
}

// Starts at the root with an empty prefix, which gives top-level entries a path without a leading
// slash.
TreeSnapshot snapshotServed(MountTree& tree) {
    TreeSnapshot out;
    snapshotServed(tree, kMountRootIno, "", out);
    return out;
}

// The attributes of the entry at a path of PC names.
MountAttr at(MountTree& tree, const std::string& path) {
    MountAttr a = tree.GetAttr(kMountRootIno);
    std::size_t start = 0;
    // Each turn looks up one part of the path inside the folder found before it. For "docs/f6" the
    // first slash is at 4, so "docs" is looked up and start becomes 5; no further slash is found,
    // the minimum gives 7, "f6" is looked up, and start 8 ends the loop. An empty path would look
    // up an empty name, so the tests take the root from GetAttr instead.
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        a = tree.Lookup(a.ino, path.substr(start, slash - start));
        start = slash + 1;
    }
    return a;
}

}  // namespace

TEST(MountTree, ServesWhatTheTreeExtractionWrites) {
    LanguageScope english(kEnglish);
    struct Fixture {
        const char* name;
        Bytes image;
    };
    const Fixture fixtures[] = {{"demo", demoImage()}, {"hostile names", hostileNamesImage()}};
    for (const Fixture& f : fixtures) {
        TempImage image(f.image);
        for (const std::string style : {"simple", "qlay", "qemul", "qlay+qemul", "simple+qemul"}) {
            for (const Charset charset : {Charset::Windows1252, Charset::Ql}) {
                // Style and charset are both part of the folder name, so each of the ten
                // extractions of a fixture gets a folder of its own and leaves no files in
                // another's snapshot.
                const std::string out = image.file("out-" + style + "-" + std::string(CharsetName(charset)));
                const CliResult r = runCli({"extract", "-R", "--style", style, "--charset",
                                            std::string(CharsetName(charset)), image.path(), out});
                ASSERT_EQ(r.status, 0) << r.err;
                // Turns the command line's word into the tag value the tree takes. The last branch
                // takes whatever is not named above it, so a style added to the list needs its own
                // branch here or it is served as simple+qemul.
                const int value = style == "simple"       ? kTagSimple
                                  : style == "qlay"       ? kTagQLay
                                  : style == "qemul"      ? kTagQEmul
                                  : style == "qlay+qemul" ? kTagQLayAndQEmul
                                                          : (kTagSimple | kTagQEmul);
                auto served = serve(f.image, value, charset);
                EXPECT_EQ(snapshotServed(*served->tree), snapshotOf(out)) << f.name << ", " << style;
                // The message is evaluated only when the check fails, so front() is not called on
                // an empty log.
                EXPECT_TRUE(served->log.empty()) << served->log.front();
            }
        }
    }
}

TEST(MountTree, AttributesComeFromTheEntries) {
    ImageBuilder b;
    FileSpec prog = executable("prog", Bytes(1000, 7), 4096);
    prog.updateDate = 0x9A000000;
    const auto progNode = b.addFile(b.root(), prog);
    b.addFile(b.root(), "caf\xE9", "undated");
    const auto dir = b.addDir(b.root(), "dir");
    // Writes the date at offset 52 of the entry. 283996800 seconds are the 3287 days from
    // 1961-01-01 to 1970-01-01; the extra day makes the Unix time 86400.
    b.patchEntry(dir, [](QdosHeader& e) { putBe32(e.bytes().data() + 52, 283996800 + 86400); });
    const Bytes image = b.build();

    auto served = serve(image, kTagQEmul);
    MountTree& tree = *served->tree;
    const MountAttr root = tree.GetAttr(kMountRootIno);
    EXPECT_TRUE(root.directory);
    EXPECT_EQ(root.mtime, kContainerTime);

    const MountAttr p = at(tree, "prog.QEM");
    EXPECT_FALSE(p.directory);
    // In this style the executable is served under a name with a suffix and is 30 bytes longer
    // than its 1000 data bytes. The plain data file below keeps its name and its 7 bytes.
    EXPECT_EQ(p.size, 1000u + 30u);
    EXPECT_EQ(p.mtime, QlDateToUnix(0x9A000000));
    EXPECT_EQ(at(tree, "caf\xC3\xA9").size, 7u);
    EXPECT_EQ(at(tree, "caf\xC3\xA9").mtime, kContainerTime);
    EXPECT_TRUE(at(tree, "dir").directory);
    EXPECT_EQ(at(tree, "dir").mtime, 86400);  // 1961-01-02 is 1970-01-02 less the epochs' distance
    // Inode numbers stay what they were.
    EXPECT_EQ(at(tree, "prog.QEM").ino, p.ino);
    EXPECT_EQ(tree.GetAttr(p.ino).size, p.size);
    // Only the served name is found: the stored name without its suffix is absent.
    EXPECT_EQ(failureCode([&] { tree.Lookup(kMountRootIno, "prog"); }), ENOENT);
    EXPECT_EQ(failureCode([&] { tree.Lookup(p.ino, "x"); }), ENOTDIR);
    EXPECT_EQ(failureCode([&] { tree.Open(kMountRootIno); }), EISDIR);

    const auto xattrs = tree.Xattrs(p.ino);
    // The count has to stop the test on failure, because the lines below index the list. Their
    // order is part of what is checked.
    ASSERT_EQ(xattrs.size(), 4u);
    const QdosHeader entry = b.entry(progNode);
    const auto& stored = entry.bytes();
    EXPECT_EQ(xattrs[0].name, "user.qdos.header");
    EXPECT_EQ(xattrs[0].value, std::string(stored.begin(), stored.end()));
    EXPECT_EQ(xattrs[1].name, "user.qdos.type");
    EXPECT_EQ(xattrs[1].value, "1");
    EXPECT_EQ(xattrs[2].name, "user.qdos.dataspace");
    EXPECT_EQ(xattrs[2].value, "4096");
    EXPECT_EQ(xattrs[3].name, "user.qdos.name");
    EXPECT_EQ(tree.Xattrs(at(tree, "caf\xC3\xA9").ino)[3].value, "caf\xE9");  // the stored bytes
    EXPECT_TRUE(tree.Xattrs(kMountRootIno).empty());
}

TEST(MountTree, QLayDirectoryHoldsOneRecordPerFileInSlotOrder) {
    ImageBuilder b;
    b.addFile(b.root(), "b", "1");
    b.addDir(b.root(), "only_dirs");
    b.addFile(b.root(), "B", "22");
    const Bytes image = b.build();
    auto served = serve(image, kTagQLay);
    MountTree& tree = *served->tree;
    // A piece of 50 bytes is shorter than a 64-byte record, so the requests cut across records. If
    // each is filled they start at 0, 50 and 100, and the last one brings 28 bytes.
    const std::string qlay = readAllServed(tree, at(tree, "qlay.dir").ino, 50);
    ASSERT_EQ(qlay.size(), 128u);
    EXPECT_EQ(qlay.substr(16, 1), "b");
    // The second record starts at 64 and its name at 16 within it. The directory in the slot
    // between the files has no record, and "B", which differs from "b" only in case, is recorded
    // under its numbered name.
    EXPECT_EQ(qlay.substr(64 + 16, 4), "B~2 ");
    EXPECT_EQ(at(tree, "qlay.dir").size, 128u);
    EXPECT_TRUE(tree.Xattrs(at(tree, "qlay.dir").ino).empty());
    // A folder without files gets no qlay.dir, as the extraction writes none there.
    EXPECT_EQ(failureCode([&] { at(tree, "only_dirs/qlay.dir"); }), ENOENT);
}

TEST(MountTree, FullQLayDirectoryKeepsTheFirst159Records) {
    LanguageScope english(kEnglish);
    ImageBuilder b;
    // Two files more than the directory has records for, which is the 2 in the log line expected
    // below.
    for (int i = 0; i < 161; ++i) b.addFile(b.root(), "f" + std::to_string(i), "x");
    const Bytes image = b.build();
    TempImage temp(image);
    const CliResult r = runCli({"extract", "-R", "--style", "qlay", temp.path(), temp.file("out")});
    // The extraction reports the overflow through its status but still writes a qlay.dir, which
    // the served one must match byte for byte.
    EXPECT_EQ(r.status, 1);
    const Bytes extracted = readFile(temp.file("out/qlay.dir"));
    ASSERT_EQ(extracted.size(), 159u * 64u);

    auto served = serve(image, kTagQLay);
    EXPECT_EQ(readAllServed(*served->tree, at(*served->tree, "qlay.dir").ino, 4096),
              std::string(extracted.begin(), extracted.end()));
    EXPECT_EQ(served->log, (std::vector<std::string>{".: Full QLay directory (2 files without a record)"}));
}

TEST(MountTree, DamagedDirectoryGivesItsEntriesThenEio) {
    const Bytes image = damagedMountImage().image;
    auto served = serve(image);
    MountTree& tree = *served->tree;
    std::vector<std::string> names;
    // The names are collected outside the call, so those delivered before the exception are still
    // there to compare.
    const int code = failureCode([&] {
        tree.ReadDir(at(tree, "docs").ino, 0, [&](const std::string& name, const MountAttr&, std::uint64_t) {
            names.push_back(name);
            return true;
        });
    });
    EXPECT_EQ(code, EIO);
    EXPECT_EQ(names, (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4", "f5", "f6"}));
    EXPECT_EQ(readAllServed(tree, at(tree, "docs/f6").ino), "text 6");
    EXPECT_EQ(failureCode([&] { at(tree, "docs/f9"); }), EIO);  // unknown, not absent
    EXPECT_EQ(failureCode([&] { tree.ReadDir(at(tree, "lost").ino, 0, [](auto&&...) { return true; }); }), EIO);
    EXPECT_EQ(readAllServed(tree, at(tree, "sibling").ino), "still here");
    // One line for each damaged folder, although "docs" was listed once and then searched several
    // times.
    EXPECT_EQ(served->log,
              (std::vector<std::string>{"docs: unexpected end of QLWA file", "lost: unexpected end of QLWA file"}));
}

TEST(MountTree, BrokenFileChainGivesTheReadableBytesThenEio) {
    const DamagedMountImage damaged = damagedMountImage();
    const Bytes& image = damaged.image;
    const Bytes& bigData = damaged.big;
    auto served = serve(image);
    MountTree& tree = *served->tree;
    EXPECT_FALSE(tree.Open(at(tree, "sibling").ino).damaged);
    const auto opened = tree.Open(at(tree, "big").ino);
    EXPECT_TRUE(opened.damaged);
    std::vector<std::uint8_t> buf(4096);
    // Read in one request: the 960 data bytes before the break, then EIO.
    const std::size_t got = tree.Read(opened.handle, 0, buf.data(), buf.size());
    // The chain can be read for 1024 bytes, of which the first 64 are the file's header and are
    // not served.
    ASSERT_EQ(got, 1024u - 64u);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 960, bigData.begin()));
    // A read that starts at the break must fail. A result of 0 would look like the normal end of
    // the file, and a reader such as readAllServed would take the short content as complete.
    EXPECT_EQ(failureCode([&] { tree.Read(opened.handle, got, buf.data(), buf.size()); }), EIO);
    EXPECT_EQ(served->log, (std::vector<std::string>{"big: unexpected end of QLWA file"}));
}

TEST(MountTree, HostileTreesAreBounded) {
    {
        // A directory entry pointing back at the root.
        ImageBuilder b;
        // Its name as the log shows it: "/" escaped, ESC as a byte.
        const auto loop = b.addDir(b.root(), "lo/op\x1B");
        b.addFile(b.root(), "a", "a");
        Bytes image = b.build();
        // The word at offset 58 of an entry holds the first cluster of its chain; here it is
        // replaced by the root's first cluster.
        setWord(image, b.entryOffset(loop) + 58, b.chain(b.root())[0]);
        auto served = serve(image);
        EXPECT_EQ(failureCode([&] { snapshotServed(*served->tree); }), EIO);
        EXPECT_EQ(served->log, (std::vector<std::string>{"lo\\/op\\x1B: directory chain revisits a cluster"}));
        EXPECT_EQ(readAllServed(*served->tree, at(*served->tree, "a").ino), "a");
    }
    {
        // 20,000 nested directories: served down to the depth limit.
        ImageBuilder b;
        auto d = b.root();
        for (int i = 0; i < 20000; ++i) d = b.addDir(d, "d");
        const Bytes image = b.build();
        TempImage temp(image);
        runCli({"extract", "-R", temp.path(), temp.file("out")});
        int extracted = 0;
        // Counts the folders the extraction really made by following the path down until one is
        // missing.
        for (std::string path = temp.file("out/d"); fs::is_directory(path); path += "/d") ++extracted;
        auto served = serve(image);
        MountTree& tree = *served->tree;
        MountIno ino = kMountRootIno;
        int depth = 0;
        try {
            // Only an exception ends this loop, so depth is the number of lookups that succeeded.
            // Reaching the real bottom of the image would give ENOENT and fail the check on the
            // code.
            for (;; ++depth) ino = tree.Lookup(ino, "d").ino;
        } catch (const MountFailure& f) {
            EXPECT_EQ(f.code(), EIO);
        }
        // The folders that list are those extract -R makes; the one below them
        // shows, and gives EIO (the extraction leaves it out).
        EXPECT_EQ(depth, kMaxNestingDepth);
        EXPECT_EQ(depth - 1, extracted);
        EXPECT_EQ(served->log.size(), 1u);
        EXPECT_NE(served->log.front().find(": directories nested too deep"), std::string::npos);
        // Nodes are made for the levels visited and not for all 20,000 in the image.
        EXPECT_LE(tree.NodeCount(), 70u);
    }
    {
        // 40 levels, each holding its child twice: each directory listed once.
        const Bytes image = sharedDirectoryChain(40);
        auto served = serve(image);
        std::function<void(MountIno)> walk = [&](MountIno folder) {
            std::vector<MountIno> subs;
            // A failure ends the listing of this folder only. The children delivered before it are
            // already in subs and are still walked.
            try {
                served->tree->ReadDir(folder, 0, [&](const std::string&, const MountAttr& a, std::uint64_t) {
                    subs.push_back(a.ino);
                    return true;
                });
            } catch (const MountFailure&) {}
            for (const MountIno s : subs) walk(s);
        };
        walk(kMountRootIno);
        // Two entries on each of 40 levels and the root make 81 nodes. Following every path
        // separately would double the work at each level.
        EXPECT_LE(served->tree->NodeCount(), 2u * 40u + 1u);
        EXPECT_EQ(served->log.size(), 40u);
    }
}

TEST(MountTree, ManyReadersAtOnceGetTheirOwnBytes) {
    const ManyFilesImage files = manyFilesImage(64, 397, true);
    auto served = serve(files.image);
    MountTree& tree = *served->tree;
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value, because the loop changes t while earlier threads
        // are still running.
        readers.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round) {
                for (int k = 0; k < 64; ++k) {
                    // Thread t starts 8 files after the one before it and wraps at 64, so each
                    // thread reads every file once a round while the threads begin on different
                    // ones. The piece size differs too, from 100 to 359 bytes.
                    const std::size_t i = static_cast<std::size_t>(k + t * 8) % 64;
                    const std::string got = readAllServed(tree, at(tree, files.paths[i]).ino, 100 + 37 * t);
                    if (got != std::string(files.contents[i].begin(), files.contents[i].end())) ++wrong;
                }
            }
        });
    }
    for (auto& r : readers) r.join();
    // The threads only count mismatches in the atomic; the total is checked once all have been
    // joined.
    EXPECT_EQ(wrong, 0);
}

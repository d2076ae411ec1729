// ondrel-cli mount for real, where the machine allows it (FUSE built in,
// /dev/fuse, fusermount3, the right to mount): the mounted folder against
// extract -R, attributes, refused writes, damage, parallel readers, and the
// container left as it was. Every mount is undone by the test, also when it
// fails. Elsewhere the tests skip and say why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "browser/messages.h"
#include "container/ql_time.h"
#include "mount/mount_run.h"
#include "tests/support/cli_run.h"
#include "tests/support/demo_image.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"
#include "tests/support/mount_fixtures.h"
#include "tests/support/tree_snapshot.h"

// Runs the command line program as a process of its own, looks for the mount point in the kernel's
// mount table, and then works on the served tree with system calls and tools such as diff, cp and
// ls. start and finish launch and reap a process, run joins them and collects the output, and
// Mounted ties a mount to a scope. The MountFuse tests begin with the skip macro, whose answer
// comes from one trial mount per process. A mount has to be undone before its folder is removed,
// or the removal would walk into the served tree.
extern char** environ;

using namespace ondrel;
using namespace ondrel::test;
namespace fs = std::filesystem;

namespace {

// A program ended by a signal also has status -1, because finish has no exit status to report for
// it.
struct Ran {
    int status = -1;     // the exit status, -1 when the program could not run
    std::string output;  // standard output and standard error together
};

// Starts a program with its standard output and error going to a file.
pid_t start(const std::vector<std::string>& args, const std::string& output) {
    std::vector<char*> argv;
    // posix_spawnp wants pointers to writable characters, so the arguments are copied. argv points
    // into these copies, which must stay alive and unchanged until the spawn returns.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the child in the order they were added. Standard output is opened first
    // and then duplicated, so both streams share one file position and do not overwrite each
    // other. The other way round, errors would go to the test's own output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A program that reads its input gets end of file at once instead of waiting on the terminal
    // of the test run.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // A failure comes back as an error number, not through errno, and pid is then reset to -1. A
    // name without a slash, such as "diff", is looked up in PATH. The child inherits the test's
    // environment.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits until the process ends and reaps it, so it may be called once per process: a second call
// finds no such child and gives -1.
int finish(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal arriving in the test process interrupts the wait without the child having
        // ended, so the wait is tried again.
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that is missing or cannot be opened gives an empty string. processWithArguments leans on
// this when a process ends between the listing of /proc and the reading of its command line.
std::string textOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Ran run(const std::vector<std::string>& args) {
    // Process and thread number are both in the name, so tests running side by side do not write
    // to the same file.
    const std::string output =
        fs::temp_directory_path() / ("ondrel-run-" + std::to_string(getpid()) + "-" +
                                     std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    Ran r;
    const pid_t pid = start(args, output);
    // Waits for the process that was started, not for a daemon it leaves behind. This is why a
    // mount in the background returns here while it is still being served.
    if (pid > 0) r.status = finish(pid);
    r.output = textOf(output);
    fs::remove(output);
    return r;
}

// The mount table holds absolute, resolved paths, so the path is resolved before comparing. It
// must have no spaces in it, because the table writes them as \040.
bool isMountPoint(const std::string& path) {
    const std::string canonical = fs::weakly_canonical(path).string();
    std::ifstream in("/proc/self/mounts");
    std::string device, point, rest;
    // Takes the first two fields of a line and drops the rest with getline, so the next round
    // starts on the next line.
    while (in >> device >> point && std::getline(in, rest)) {
        if (point == canonical) return true;
    }
    return false;
}

// The process whose command line ends with these arguments, or 0.
pid_t processWithArguments(const std::vector<std::string>& tail) {
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        // Entries of /proc whose name is not all digits are not processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::vector<std::string> args;
        std::stringstream cmdline(textOf(e.path().string() + "/cmdline"));
        // The kernel ends each argument with a NUL, the last one too, so splitting at NUL gives no
        // empty argument at the end.
        for (std::string a; std::getline(cmdline, a, '\0');) args.push_back(a);
        // The length is compared first, because otherwise args.end() minus the tail's length could
        // point before the first argument. Comparing from the end leaves the program's own path
        // out of the match.
        if (args.size() >= tail.size() &&
            std::equal(tail.begin(), tail.end(), args.end() - static_cast<std::ptrdiff_t>(tail.size()))) {
            return static_cast<pid_t>(std::stol(name));
        }
    }
    return 0;
}

// A container served at a fresh temporary folder while the object lives.
class Mounted {
public:
    // The options go between "mount" and the image. A failed mount does not throw: the object then
    // holds the program's output for the test to inspect, and ok() is false.
    Mounted(const std::string& image, const std::vector<std::string>& options) : point_(makeTempDir("mount")) {
        std::vector<std::string> args{ONDREL_CLI_PATH, "mount"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(image);
        args.push_back(point_);
        result_ = run(args);
        // Both conditions are needed: the program must report success and the kernel must list the
        // mount.
        mounted_ = result_.status == 0 && isMountPoint(point_);
    }
    ~Mounted() { unmount(); }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;

    bool ok() const { return mounted_; }
    const Ran& result() const { return result_; }
    const std::string& point() const { return point_; }
    std::string at(const std::string& rel) const { return point_ + "/" + rel; }
    // May be called more than once; the destructor calls it again in any case. The folder is
    // removed also when the mount never came about.
    void unmount() {
        if (mounted_) {
            // With -z the mount is detached even if a failed test still holds a file open in it.
            // The result is not looked at, because a test may already have ended the mount with
            // "ondrel-cli umount", which this object does not learn of.
            run({"fusermount3", "-u", "-z", point_});
            mounted_ = false;
        }
        // Asks the kernel again instead of relying on mounted_: if the unmount failed, remove_all
        // would descend into the served files.
        if (!point_.empty() && !isMountPoint(point_)) fs::remove_all(point_);
    }

private:
    std::string point_;
    Ran result_;
    bool mounted_ = false;
};

// Why real mounts cannot be tried here, or nothing when they can.
const std::string& whyNoMount() {
    // The function behind the static runs on the first call and later calls return the stored
    // answer, so the trial mount is made once. The checks go from cheap to costly, and the first
    // one that fails gives the reason.
    static const std::string reason = []() -> std::string {
        if (!MountSupported()) return "ondrel-cli was built without FUSE 3";
        if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is missing or not usable";
        if (run({"fusermount3", "-V"}).status != 0) return "fusermount3 is not installed";
        const std::string dir = makeTempDir("mount-probe");
        writeFile(dir + "/probe.win", demoImage());
        std::string why;
        {
            // The inner scope ends the trial mount before the folder holding its container is
            // removed.
            Mounted probe(dir + "/probe.win", {});
            if (!probe.ok()) why = "this machine does not allow a FUSE mount: " + probe.result().output;
        }
        fs::remove_all(dir);
        return why;
    }();
    return reason;
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would go on. The do/while makes it a single statement.
#define SKIP_WITHOUT_MOUNT()                                     \
    do {                                                         \
        if (!whyNoMount().empty()) GTEST_SKIP() << whyNoMount(); \
    } while (0)

// Each test gets a new folder for its containers and copies. Mounted objects are locals of the
// test body, so they are unmounted before TearDown removes the container they serve.
class MountFuse : public ::testing::Test {
protected:
    void SetUp() override { base_ = makeTempDir("mount-test"); }
    void TearDown() override { fs::remove_all(base_); }
    // Returns the path written. A second container in the same test needs a name of its own, or it
    // replaces the first.
    std::string image(const Bytes& bytes, const std::string& name = "image.win") {
        return writeFile(base_ + "/" + name, bytes);
    }
    std::string base_;
    LanguageScope english_{kEnglish};
};

}  // namespace

TEST_F(MountFuse, MountedFolderIsTheExtractedTree) {
    SKIP_WITHOUT_MOUNT();
    const std::pair<const char*, Bytes> fixtures[] = {{"demo", demoImage()}, {"hostile", hostileNamesImage()}};
    for (const auto& [name, bytes] : fixtures) {
        const std::string img = image(bytes, std::string(name) + ".win");
        // The style has to be the same for extracting and mounting, since the two trees are
        // compared name by name and byte by byte.
        for (const std::string style : {"simple", "qlay", "qemul"}) {
            const std::string extracted = base_ + "/" + name + "-" + style;
            ASSERT_EQ(runCli({"extract", "-R", "--style", style, img, extracted}).status, 0);
            Mounted m(img, {"--style", style});
            ASSERT_TRUE(m.ok()) << m.result().output;
            const Ran diff = run({"diff", "-r", m.point(), extracted});
            EXPECT_EQ(diff.status, 0) << name << ", " << style << ": " << diff.output;
            const std::string copied = extracted + "-cp";
            fs::create_directory(copied);
            // The "/." at the end copies what is in the mounted folder rather than the folder
            // itself, so the copy has the same top level as the extracted tree. The target folder
            // must exist beforehand.
            EXPECT_EQ(run({"cp", "-r", m.point() + "/.", copied}).status, 0);
            EXPECT_EQ(snapshotOf(copied), snapshotOf(extracted)) << name << ", " << style;
        }
    }
}

TEST_F(MountFuse, StatAndExtendedAttributesShowTheEntries) {
    SKIP_WITHOUT_MOUNT();
    ImageBuilder b;
    FileSpec prog = executable("prog", Bytes(3000, 1), 2048);
    prog.updateDate = 0x9B000000;
    b.addFile(b.root(), prog);
    b.addFile(b.root(), "plain", "undated");
    b.addDir(b.root(), "dir");
    const std::string img = image(b.build());
    // The container's own times are needed later: "plain" was given no date, and its modification
    // time has to be that of the container file.
    struct stat container {};
    ASSERT_EQ(stat(img.c_str(), &container), 0);

    Mounted m(img, {"--style", "qemul"});
    ASSERT_TRUE(m.ok()) << m.result().output;
    struct stat st {};
    ASSERT_EQ(stat(m.at("prog.QEM").c_str(), &st), 0);
    // In this style the program is served with 30 bytes more than its data: 3000 + 30 = 3030.
    // "plain" below keeps its bare length of 7.
    EXPECT_EQ(st.st_size, 3030);
    EXPECT_EQ(st.st_mtime, QlDateToUnix(0x9B000000));
    EXPECT_EQ(st.st_mode, S_IFREG | 0444);
    EXPECT_EQ(st.st_uid, getuid());
    // Kept aside because the next stat overwrites st. Asking twice for the same path must give the
    // same inode number.
    const ino_t ino = st.st_ino;
    ASSERT_EQ(stat(m.at("prog.QEM").c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, ino);
    ASSERT_EQ(stat(m.at("plain").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 7);
    EXPECT_EQ(st.st_mtime, container.st_mtime);
    ASSERT_EQ(stat(m.at("dir").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode, S_IFDIR | 0555);

    char value[128];
    const ssize_t n = getxattr(m.at("prog.QEM").c_str(), "user.qdos.dataspace", value, sizeof value);
    // The value comes back without a closing NUL, so the string is built from the returned length.
    // A failure, -1, becomes an empty string and the comparison fails cleanly.
    EXPECT_EQ(std::string(value, n > 0 ? static_cast<std::size_t>(n) : 0), "2048");
    EXPECT_EQ(getxattr(m.at("prog.QEM").c_str(), "user.qdos.header", value, sizeof value), 64);
    // The value has 64 bytes and the buffer offers 10, so the call must fail with ERANGE instead
    // of handing out a part of it. errno is read right after, before another call can change it.
    EXPECT_EQ(getxattr(m.at("prog.QEM").c_str(), "user.qdos.header", value, 10), -1);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(getxattr(m.at("prog.QEM").c_str(), "user.other", value, sizeof value), -1);
    EXPECT_EQ(errno, ENODATA);
    const Ran dump = run({"getfattr", "-d", m.at("prog.QEM")});
    // -1 means the tool could not be started. The checks made with getxattr have already been done
    // by then.
    if (dump.status == -1) GTEST_SKIP() << "getfattr is not installed";
    // "0s" is how getfattr marks a value it prints in base64, as it does for the binary header.
    // The others are plain text in quotes.
    for (const char* line :
         {"user.qdos.header=0s", "user.qdos.type=\"1\"", "user.qdos.dataspace=\"2048\"", "user.qdos.name=\"prog\""}) {
        EXPECT_NE(dump.output.find(line), std::string::npos) << dump.output;
    }
}

TEST_F(MountFuse, EveryChangeIsRefusedAndTheContainerStaysAsItWas) {
    SKIP_WITHOUT_MOUNT();
    const Bytes bytes = demoImage();
    const std::string img = image(bytes);
    struct stat before {};
    ASSERT_EQ(stat(img.c_str(), &before), 0);
    const std::string sumBefore = run({"sha256sum", img}).output;
    {
        Mounted m(img, {});
        ASSERT_TRUE(m.ok()) << m.result().output;
        const std::string file = m.at("boot");
        struct Change {
            const char* what;
            std::function<int()> call;
        };
        // The calls work on entries that exist, or on new names in a folder that exists. With a
        // missing entry the kernel could answer ENOENT and the refusal would not be tested.
        const Change changes[] = {
            {"touch", [&] { return open(m.at("new").c_str(), O_WRONLY | O_CREAT, 0644); }},
            {"open for writing", [&] { return open(file.c_str(), O_WRONLY); }},
            {"truncate", [&] { return truncate(file.c_str(), 0); }},
            {"mkdir", [&] { return mkdir(m.at("newdir").c_str(), 0755); }},
            {"rm", [&] { return unlink(file.c_str()); }},
            {"rmdir", [&] { return rmdir(m.at("docs").c_str()); }},
            {"mv", [&] { return rename(file.c_str(), m.at("moved").c_str()); }},
            {"chmod", [&] { return chmod(file.c_str(), 0777); }},
            {"setfattr", [&] { return setxattr(file.c_str(), "user.qdos.type", "2", 1, 0); }},
            {"ln -s", [&] { return symlink("boot", m.at("link").c_str()); }},
        };
        for (const Change& c : changes) {
            // Cleared before each call, so that an EROFS left by the previous one cannot pass for
            // this one's.
            errno = 0;
            EXPECT_EQ(c.call(), -1) << c.what;
            EXPECT_EQ(errno, EROFS) << c.what;
        }
        // Read everything once.
        EXPECT_EQ(run({"cp", "-r", m.point() + "/.", base_ + "/copy"}).status, 0);
        // ondrel-cli umount ends the mount.
        EXPECT_EQ(runCli({"umount", m.point()}).status, 0);
        EXPECT_FALSE(isMountPoint(m.point()));
    }
    // Compared after the block has closed, so a change made while the mount was ending would show
    // as well.
    EXPECT_EQ(readFile(img), bytes);
    EXPECT_EQ(run({"sha256sum", img}).output, sumBefore);
    struct stat after {};
    ASSERT_EQ(stat(img.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // The nanoseconds count too: a rewrite of the same bytes within the same second would leave
    // the seconds equal.
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(MountFuse, DamageGivesEioAndALogLineWhileTheRestReads) {
    SKIP_WITHOUT_MOUNT();
    const DamagedMountImage damaged = damagedMountImage();
    const std::string img = image(damaged.image);
    // In the foreground, logging to standard error.
    const std::string point = makeTempDir("mount-fg");
    const std::string log = base_ + "/log.txt";
    // start is used instead of run because with -f the program stays until the mount ends, and
    // waiting for it here would block the test.
    const pid_t daemon = start({ONDREL_CLI_PATH, "mount", "-f", img, point}, log);
    ASSERT_GT(daemon, 0);
    // Cleans up when an ASSERT leaves the test early. The order matters: the unmount lets the
    // process end, finish can then return, and only after that is the folder free to be removed.
    struct Unmount {
        pid_t pid;
        std::string point;
        ~Unmount() {
            run({"fusermount3", "-u", "-z", point});
            if (pid > 0) finish(pid);
            fs::remove_all(point);
        }
    } unmount{daemon, point};
    // The mount appears some time after the start. The loop looks every 25 ms, up to 200 times, so
    // it gives up after about 5 seconds.
    for (int i = 0; i < 200 && !isMountPoint(point); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(isMountPoint(point)) << textOf(log);

    // The damaged folder still lists the entry f6 and then reports the error, so the output holds
    // both while the status is not zero.
    const Ran ls = run({"ls", point + "/docs"});
    EXPECT_NE(ls.status, 0);
    EXPECT_NE(ls.output.find("f6"), std::string::npos) << ls.output;
    EXPECT_NE(ls.output.find("Input/output error"), std::string::npos) << ls.output;
    EXPECT_NE(run({"ls", point + "/lost"}).output.find("Input/output error"), std::string::npos);
    EXPECT_EQ(textOf(point + "/sibling"), "still here");

    // The kernel reads whole pages and sends no OPEN where it can: the pages
    // before the break read, the page holding it is EIO, and no read gives
    // zeros for the bytes the chain does not hold.
    std::vector<std::uint8_t> buf(1 << 16);
    const int fd = open((point + "/long").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pread(fd, buf.data(), 8192, 0), 8192);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 8192, damaged.longData.begin()));
    // With pages of 4096 bytes these are the start of the third page, a place inside it (8192 +
    // 1984 = 10176) and the start of the fifth. The reads must fail outright, not return a short
    // count.
    for (const off_t at : {off_t{8192}, off_t{10176}, off_t{16384}}) {
        errno = 0;
        EXPECT_EQ(pread(fd, buf.data(), 4096, at), -1) << at;
        EXPECT_EQ(errno, EIO) << at;
    }
    close(fd);
    const int small = open((point + "/big").c_str(), O_RDONLY);
    ASSERT_GE(small, 0);
    errno = 0;
    EXPECT_EQ(read(small, buf.data(), buf.size()), -1);
    EXPECT_EQ(errno, EIO);
    close(small);
    // cp has to see the error, or a cut-off copy would pass for a complete one.
    EXPECT_NE(run({"cp", point + "/long", base_ + "/long-copy"}).status, 0);
    EXPECT_EQ(textOf(point + "/sibling"), "still here");

    // Without -z this fails while a file in the mount is open, so both descriptors are closed
    // above.
    EXPECT_EQ(run({"fusermount3", "-u", point}).status, 0);
    EXPECT_EQ(finish(daemon), 0);
    // The process has been reaped, so the guard must not wait for it again. It still removes the
    // folder.
    unmount.pid = -1;
    // Read after the process has ended, when no more lines can be added to the log.
    const std::string lines = textOf(log);
    for (const char* line :
         {"ondrel-cli: docs: unexpected end of QLWA file\n", "ondrel-cli: lost: unexpected end of QLWA file\n",
          "ondrel-cli: big: unexpected end of QLWA file\n", "ondrel-cli: long: unexpected end of QLWA file\n"}) {
        EXPECT_NE(lines.find(line), std::string::npos) << lines;
    }
}

TEST_F(MountFuse, ParallelReadersGetTheirOwnBytes) {
    SKIP_WITHOUT_MOUNT();
    const ManyFilesImage files = manyFilesImage(48, 9001, true);
    const std::string img = image(files.image);
    Mounted m(img, {});
    ASSERT_TRUE(m.ok()) << m.result().output;
    // The threads share this counter, so it is atomic. It is compared once they have been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&, t] {
            for (int k = 0; k < 48; ++k) {
                // 5 and 48 have no common factor, so each thread visits all 48 files once, and
                // thread t starts at file t. Thread 3 at k = 10 reads file 53 % 48 = 5.
                const std::size_t i = static_cast<std::size_t>(k * 5 + t) % 48;
                if (readFile(m.at(files.paths[i])) != files.contents[i]) ++wrong;
            }
        });
    }
    // The threads use m and files by reference and must end before either goes out of scope.
    for (auto& r : readers) r.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(MountFuse, TermSignalEndsTheMountGivenByARelativePath) {
    SKIP_WITHOUT_MOUNT();
    image(demoImage(), "term.win");
    fs::create_directory(base_ + "/point");
    // Mounted passes full paths, so this test has its own guard. It runs before TearDown, which
    // must not find the folder still mounted.
    struct Unmount {
        std::string point;
        ~Unmount() {
            if (isMountPoint(point)) run({"fusermount3", "-u", "-z", point});
        }
    } guard{base_ + "/point"};
    // The daemon leaves its folder: it must still find the mount to undo.
    const Ran mounted = run({"sh", "-c", "cd '" + base_ + "' && exec '" ONDREL_CLI_PATH "' mount term.win point"});
    ASSERT_EQ(mounted.status, 0) << mounted.output;
    ASSERT_TRUE(isMountPoint(guard.point));
    // run knew the process it started, not the daemon left behind, so that one is found by its
    // last arguments.
    const pid_t daemon = processWithArguments({"mount", "term.win", "point"});
    ASSERT_GT(daemon, 0);
    ASSERT_EQ(kill(daemon, SIGTERM), 0);
    // The daemon is not a child of the test and cannot be waited for. Its end is seen by the mount
    // leaving the table, within about 5 seconds.
    for (int i = 0; i < 200 && isMountPoint(guard.point); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_FALSE(isMountPoint(guard.point));
}

TEST_F(MountFuse, ListingsHoldDotDotWithTheFolderAbove) {
    SKIP_WITHOUT_MOUNT();
    Mounted m(image(demoImage()), {});
    ASSERT_TRUE(m.ok()) << m.result().output;
    struct stat root {};
    ASSERT_EQ(stat(m.point().c_str(), &root), 0);
    // The empty name is the mount's root. "docs" lies directly below it, so ".." must give the
    // root's inode number in both rounds.
    for (const char* folder : {"", "docs"}) {
        struct stat self {};
        ASSERT_EQ(stat(m.at(folder).c_str(), &self), 0);
        std::map<std::string, ino_t> seen;
        DIR* dir = opendir(m.at(folder).c_str());
        ASSERT_NE(dir, nullptr);
        while (const dirent* e = readdir(dir)) seen[e->d_name] = e->d_ino;
        closedir(dir);
        ASSERT_EQ(seen.count("."), 1u) << folder;
        ASSERT_EQ(seen.count(".."), 1u) << folder;
        // The number in the listing must agree with the one stat gives for the same folder.
        EXPECT_EQ(seen["."], self.st_ino) << folder;
        // The root's ".." is the root itself inside the mount.
        EXPECT_EQ(seen[".."], root.st_ino) << folder;
    }
    const Ran ls = run({"ls", "-a", m.at("docs")});
    EXPECT_EQ(ls.output.rfind(".\n..\n", 0), 0u) << ls.output;
}

TEST_F(MountFuse, TheUsualFuseOptionsAreTakenAndABadOneFailsTheStart) {
    SKIP_WITHOUT_MOUNT();
    const Bytes bytes = demoImage();
    const std::string img = image(bytes);
    const std::string extracted = base_ + "/extracted";
    ASSERT_EQ(runCli({"extract", "-R", img, extracted}).status, 0);
    // Each string goes to -o as one argument, with commas between the options. The served tree
    // must not change with any of them.
    for (const std::string options :
         {"max_read=131072", "kernel_cache,attr_timeout=1,entry_timeout=0.5", "max_readahead=65536,max_read=4096"}) {
        Mounted m(img, {"-o", options});
        ASSERT_TRUE(m.ok()) << options << ": " << m.result().output;
        EXPECT_EQ(run({"diff", "-r", m.point(), extracted}).status, 0) << options;
    }
    struct Bad {
        std::string option;
        std::string reason;
    };
    // A refused option must end the start with status 1, name the option in the message and leave
    // no mount.
    for (const Bad& bad : {Bad{"no_such_option", "no_such_option"}, Bad{"max_read=lots", "max_read=lots"},
                           Bad{"attr_timeout=-1", "attr_timeout=-1"}}) {
        Mounted m(img, {"-o", bad.option});
        EXPECT_FALSE(m.ok()) << bad.option;
        EXPECT_EQ(m.result().status, 1) << bad.option;
        EXPECT_NE(m.result().output.find(bad.reason), std::string::npos) << m.result().output;
        EXPECT_FALSE(isMountPoint(m.point())) << bad.option;
    }
}

TEST_F(MountFuse, ForegroundMountEndsWithStatusZeroOnASignal) {
    SKIP_WITHOUT_MOUNT();
    const std::string img = image(demoImage());
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string point = makeTempDir("mount-signal");
        const std::string log = base_ + "/signal.txt";
        const pid_t daemon = start({ONDREL_CLI_PATH, "mount", "-f", img, point}, log);
        ASSERT_GT(daemon, 0);
        for (int i = 0; i < 200 && !isMountPoint(point); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        // EXPECT, not ASSERT: leaving the test here would skip the signal and the wait below and
        // leave the process running.
        EXPECT_TRUE(isMountPoint(point)) << textOf(log);
        EXPECT_EQ(textOf(point + "/boot").empty(), false);
        kill(daemon, sig);
        // Status 0 means the program caught the signal and ended in its own way. Had the signal
        // killed it, finish would give -1.
        EXPECT_EQ(finish(daemon), 0) << strsignal(sig) << ": " << textOf(log);
        EXPECT_FALSE(isMountPoint(point));
        // Needed when the program did not undo its mount, because remove_all must not run on a
        // folder still being served.
        if (isMountPoint(point)) run({"fusermount3", "-u", "-z", point});
        fs::remove_all(point);
    }
}

// No case gets as far as a mount, so this also runs where FUSE is missing and does not use the
// skip macro. Status 1 is for a mount that fails, 2 for wrong arguments.
TEST(MountCli, RefusesWhatItCannotMount) {
    LanguageScope english(kEnglish);
    TempImage img(demoImage());
    const std::string folder = img.file("point");
    fs::create_directory(folder);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // In a build without FUSE the two well-formed commands fail for that reason instead, still
    // with status 1. The cases with wrong arguments expect the same message in either build.
    const std::string expectedNoFuse = MountSupported() ? "" : "without FUSE 3";
    const Case cases[] = {
        {{"mount", img.file("missing.win"), folder}, 1, MountSupported() ? "missing.win" : expectedNoFuse},
        {{"mount", img.path(), img.file("nowhere")}, 1, MountSupported() ? "not a folder" : expectedNoFuse},
        {{"mount", "--style", "fancy", img.path(), folder}, 2, "--style"},
        {{"mount", img.path()}, 2, "MOUNTPOINT"},
        {{"umount"}, 2, "MOUNTPOINT"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

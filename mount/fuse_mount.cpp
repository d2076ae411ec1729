// The FUSE 3 adapter: low-level requests mapped onto a MountTree, served by
// FUSE's multithreaded loop. Inode numbers are the tree's own, stable for
// the life of the mount; nodes are never forgotten.
#define FUSE_USE_VERSION 34
#include <fuse_lowlevel.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <syslog.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include "browser/messages.h"
#include "container/error.h"
#include "container/path_text.h"
#include "container/source.h"
#include "mount/mount_run.h"

namespace ondrel {

namespace {

// The tree never changes: the kernel may keep names and attributes.
constexpr double kForever = 86400.0;

// Reads and read-ahead of this size by default: a whole file of most
// containers in one round trip.
constexpr unsigned kLargeRequest = 1u << 20;

struct Served {
    MountTree* tree = nullptr;
    uid_t uid = 0;
    gid_t gid = 0;
    std::uint32_t blockSize = 512;
    std::uint64_t blocks = 0;
    double attrTimeout = kForever;
    double entryTimeout = kForever;
    unsigned maxRead = kLargeRequest;
    unsigned maxReadahead = kLargeRequest;
    bool noOpendir = false;  // the kernel may skip OPENDIR
    bool noOpen = false;     // the kernel may skip OPEN and RELEASE
};

Served& served(fuse_req_t req) { return *static_cast<Served*>(fuse_req_userdata(req)); }

struct stat statOf(const Served& s, const MountAttr& a) {
    struct stat st;
    std::memset(&st, 0, sizeof st);
    st.st_ino = a.ino;
    st.st_mode = a.directory ? (S_IFDIR | 0555) : (S_IFREG | 0444);
    st.st_nlink = a.directory ? 2 : 1;
    st.st_uid = s.uid;
    st.st_gid = s.gid;
    st.st_size = static_cast<off_t>(a.size);
    st.st_blksize = 128 * 1024;
    st.st_blocks = static_cast<blkcnt_t>((a.size + 511) / 512);
    st.st_mtim.tv_sec = a.mtime;
    st.st_atim.tv_sec = a.mtime;
    st.st_ctim.tv_sec = a.mtime;
    return st;
}

fuse_entry_param entryOf(const Served& s, const MountAttr& a) {
    fuse_entry_param e;
    std::memset(&e, 0, sizeof e);
    e.ino = a.ino;
    e.attr = statOf(s, a);
    e.attr_timeout = s.attrTimeout;
    e.entry_timeout = s.entryTimeout;
    return e;
}

// Runs a request's work; a failure becomes its errno, anything unexpected EIO.
template <typename Work>
void answer(fuse_req_t req, Work&& work) {
    try {
        work();
    } catch (const MountFailure& failure) {
        fuse_reply_err(req, failure.code());
    } catch (const std::bad_alloc&) {
        fuse_reply_err(req, ENOMEM);
    } catch (...) {
        fuse_reply_err(req, EIO);
    }
}

void opInit(void* data, fuse_conn_info* conn) {
    Served& s = *static_cast<Served*>(data);
    // Large requests for large files: the kernel sizes reads by max_write's
    // pages and by max_read, which must equal the mount option's.
    conn->max_write = std::max(kLargeRequest, s.maxRead);
    conn->max_read = s.maxRead;
    conn->max_readahead = s.maxReadahead;
    // Every listing carries its entries' attributes: no LOOKUP follows for
    // a name listed. The automatic mode would fall back to plain READDIR
    // after the first request of a large folder.
    if (conn->capable & FUSE_CAP_READDIRPLUS) conn->want |= FUSE_CAP_READDIRPLUS;
    conn->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
    // Opening needs no word from the tree: the kernel then sends no OPEN,
    // RELEASE, OPENDIR or RELEASEDIR at all (the first one answers ENOSYS).
    if (conn->capable & FUSE_CAP_NO_OPENDIR_SUPPORT) {
        conn->want |= FUSE_CAP_NO_OPENDIR_SUPPORT;
        s.noOpendir = true;
    }
    if (conn->capable & FUSE_CAP_NO_OPEN_SUPPORT) {
        conn->want |= FUSE_CAP_NO_OPEN_SUPPORT;
        s.noOpen = true;
    }
    // Data replies come from memory (fuse_reply_buf, one writev); libfuse
    // splices only replies that name a file descriptor.
    if (conn->capable & FUSE_CAP_SPLICE_WRITE) conn->want |= FUSE_CAP_SPLICE_WRITE;
    if (conn->capable & FUSE_CAP_SPLICE_MOVE) conn->want |= FUSE_CAP_SPLICE_MOVE;
}

void opOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    answer(req, [&] {
        if (!served(req).tree->GetAttr(ino).directory) throw MountFailure(ENOTDIR);
        if (served(req).noOpendir) throw MountFailure(ENOSYS);
        fuse_reply_open(req, fi);
    });
}

void opLookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    answer(req, [&] {
        const fuse_entry_param e = entryOf(served(req), served(req).tree->Lookup(parent, name));
        fuse_reply_entry(req, &e);
    });
}

void opGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    answer(req, [&] {
        const struct stat st = statOf(served(req), served(req).tree->GetAttr(ino));
        fuse_reply_attr(req, &st, served(req).attrTimeout);
    });
}

// Directory offsets: 1 after ".", 2 after "..", then 3 + the tree's index.
void readDirectory(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t off, bool plus) {
    answer(req, [&] {
        Served& s = served(req);
        std::vector<char> buf(size);
        std::size_t used = 0;
        auto put = [&](const char* name, const MountAttr& a, off_t next) {
            const std::size_t room = size - used;
            std::size_t need;
            if (plus) {
                const fuse_entry_param e = entryOf(s, a);
                need = fuse_add_direntry_plus(req, buf.data() + used, room, name, &e, next);
            } else {
                const struct stat st = statOf(s, a);
                need = fuse_add_direntry(req, buf.data() + used, room, name, &st, next);
            }
            if (need > room) return false;
            used += need;
            return true;
        };
        try {
            MountAttr self = s.tree->GetAttr(ino);
            if (!self.directory) throw MountFailure(ENOTDIR);
            if (off < 1 && !put(".", self, 1)) return void(fuse_reply_buf(req, buf.data(), used));
            if (off < 2) {
                // With its own number: readdir(3) skips an entry numbered 0.
                const MountAttr up = s.tree->GetAttr(s.tree->Parent(ino));
                if (!put("..", up, 2)) return void(fuse_reply_buf(req, buf.data(), used));
            }
            const std::uint64_t from = off < 2 ? 0 : static_cast<std::uint64_t>(off) - 2;
            s.tree->ReadDir(ino, from, [&](const std::string& name, const MountAttr& a, std::uint64_t next) {
                return put(name.c_str(), a, static_cast<off_t>(next + 2));
            });
        } catch (const MountFailure&) {
            // The entries listed before the failure come first; the failure
            // is the answer to the next request.
            if (used == 0) throw;
        }
        fuse_reply_buf(req, buf.data(), used);
    });
}

void opReaddir(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t off, fuse_file_info*) {
    readDirectory(req, ino, size, off, false);
}

void opReaddirplus(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t off, fuse_file_info*) {
    readDirectory(req, ino, size, off, true);
}

void opOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    answer(req, [&] {
        if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC)) throw MountFailure(EROFS);
        const MountTree::Opened opened = served(req).tree->Open(ino);
        // Where the kernel offers it, no file is opened at all: the kernel
        // keeps its cache and checks the access itself (default_permissions
        // on a read-only mount refuses writing).
        if (served(req).noOpen) throw MountFailure(ENOSYS);
        fi->fh = 0;
        fi->keep_cache = opened.damaged ? 0 : 1;
        // A damaged file's reads reach the tree as they are asked, so the
        // readable bytes come before the EIO; intact files use the cache.
        fi->direct_io = opened.damaged ? 1 : 0;
        fuse_reply_open(req, fi);
    });
}

void opRead(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t off, fuse_file_info*) {
    answer(req, [&] {
        thread_local std::vector<std::uint8_t> buf;
        if (buf.size() < size) buf.resize(size);
        const std::size_t got = served(req).tree->Read(ino, static_cast<std::uint64_t>(off), buf.data(), size);
        fuse_reply_buf(req, reinterpret_cast<const char*>(buf.data()), got);
    });
}

void opRelease(fuse_req_t req, fuse_ino_t, fuse_file_info*) { fuse_reply_err(req, 0); }

void opGetxattr(fuse_req_t req, fuse_ino_t ino, const char* name, std::size_t size) {
    answer(req, [&] {
        for (const MountXattr& x : served(req).tree->Xattrs(ino)) {
            if (x.name != name) continue;
            if (size == 0) return void(fuse_reply_xattr(req, x.value.size()));
            if (size < x.value.size()) throw MountFailure(ERANGE);
            return void(fuse_reply_buf(req, x.value.data(), x.value.size()));
        }
        throw MountFailure(ENODATA);
    });
}

void opListxattr(fuse_req_t req, fuse_ino_t ino, std::size_t size) {
    answer(req, [&] {
        std::string names;
        for (const MountXattr& x : served(req).tree->Xattrs(ino)) names.append(x.name).push_back('\0');
        if (size == 0) return void(fuse_reply_xattr(req, names.size()));
        if (size < names.size()) throw MountFailure(ERANGE);
        fuse_reply_buf(req, names.data(), names.size());
    });
}

void opStatfs(fuse_req_t req, fuse_ino_t) {
    answer(req, [&] {
        const Served& s = served(req);
        struct statvfs st;
        std::memset(&st, 0, sizeof st);
        st.f_bsize = s.blockSize;
        st.f_frsize = s.blockSize;
        st.f_blocks = s.blocks;
        st.f_files = s.tree->NodeCount();
        st.f_namemax = 255;
        st.f_flag = ST_RDONLY;
        fuse_reply_statfs(req, &st);
    });
}

// Everything that would change the tree.
void refuse(fuse_req_t req) { fuse_reply_err(req, EROFS); }
void opSetattr(fuse_req_t req, fuse_ino_t, struct stat*, int, fuse_file_info*) { refuse(req); }
void opMknod(fuse_req_t req, fuse_ino_t, const char*, mode_t, dev_t) { refuse(req); }
void opMkdir(fuse_req_t req, fuse_ino_t, const char*, mode_t) { refuse(req); }
void opUnlink(fuse_req_t req, fuse_ino_t, const char*) { refuse(req); }
void opSymlink(fuse_req_t req, const char*, fuse_ino_t, const char*) { refuse(req); }
void opRename(fuse_req_t req, fuse_ino_t, const char*, fuse_ino_t, const char*, unsigned) { refuse(req); }
void opLink(fuse_req_t req, fuse_ino_t, fuse_ino_t, const char*) { refuse(req); }
void opWrite(fuse_req_t req, fuse_ino_t, const char*, std::size_t, off_t, fuse_file_info*) { refuse(req); }
void opCreate(fuse_req_t req, fuse_ino_t, const char*, mode_t, fuse_file_info*) { refuse(req); }
void opSetxattr(fuse_req_t req, fuse_ino_t, const char*, const char*, std::size_t, int) { refuse(req); }
void opRemovexattr(fuse_req_t req, fuse_ino_t, const char*) { refuse(req); }
void opFallocate(fuse_req_t req, fuse_ino_t, int, off_t, off_t, fuse_file_info*) { refuse(req); }

fuse_lowlevel_ops operations() {
    fuse_lowlevel_ops ops;
    std::memset(&ops, 0, sizeof ops);
    ops.init = opInit;
    ops.opendir = opOpendir;
    ops.lookup = opLookup;
    ops.getattr = opGetattr;
    ops.readdir = opReaddir;
    ops.readdirplus = opReaddirplus;
    ops.open = opOpen;
    ops.read = opRead;
    ops.release = opRelease;
    ops.getxattr = opGetxattr;
    ops.listxattr = opListxattr;
    ops.statfs = opStatfs;
    ops.setattr = opSetattr;
    ops.mknod = opMknod;
    ops.mkdir = opMkdir;
    ops.unlink = opUnlink;
    ops.rmdir = opUnlink;
    ops.symlink = opSymlink;
    ops.rename = opRename;
    ops.link = opLink;
    ops.write = opWrite;
    ops.create = opCreate;
    ops.setxattr = opSetxattr;
    ops.removexattr = opRemovexattr;
    ops.fallocate = opFallocate;
    return ops;
}

// The session, its signal handlers and its mount, undone in reverse order.
class Session {
public:
    Session(fuse_args& args, const fuse_lowlevel_ops& ops, Served& s) {
        se_ = fuse_session_new(&args, &ops, sizeof ops, &s);
    }
    ~Session() {
        if (!se_) return;
        if (mounted_) fuse_session_unmount(se_);
        if (signals_) fuse_remove_signal_handlers(se_);
        fuse_session_destroy(se_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    fuse_session* get() const { return se_; }
    bool handleSignals() { return signals_ = fuse_set_signal_handlers(se_) == 0; }
    bool mount(const std::string& at) { return mounted_ = fuse_session_mount(se_, at.c_str()) == 0; }

private:
    fuse_session* se_ = nullptr;
    bool signals_ = false;
    bool mounted_ = false;
};

// What libfuse says while the mount starts, kept for the reason of a
// failed start (and written to the error stream in the foreground).
std::mutex fuseSaidLock;
std::string fuseSaid;    // its last complete line
std::string fuseSaying;  // a line it is writing in pieces
bool fuseEchoes = true;

void keepFuseLog(fuse_log_level, const char* format, va_list ap) {
    char piece[1024];
    std::vsnprintf(piece, sizeof piece, format, ap);
    std::lock_guard<std::mutex> guard(fuseSaidLock);
    if (fuseEchoes) std::fputs(piece, stderr);
    fuseSaying += piece;
    if (fuseSaying.empty() || fuseSaying.back() != '\n') return;
    std::string text = std::move(fuseSaying);
    fuseSaying.clear();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.rfind("fuse: ", 0) == 0) text.erase(0, 6);
    if (!text.empty()) fuseSaid = text;
}

std::string lastFuseWords() {
    std::lock_guard<std::mutex> guard(fuseSaidLock);
    return fuseSaid.empty() ? std::string() : ": " + fuseSaid;
}

double timeoutValue(const std::string& option, const std::string& value) {
    char* end = nullptr;
    const double t = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !(t >= 0)) throw QlwaError("invalid FUSE option: " + option);
    return t;
}

unsigned sizeValue(const std::string& option, const std::string& value) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || value[0] == '-' || n == 0 || n > (1ul << 30)) {
        throw QlwaError("invalid FUSE option: " + option);
    }
    return static_cast<unsigned>(n);
}

// The -o options: those the adapter answers itself (the timeouts, the sizes
// of reads and read-ahead, kernel_cache, which intact files have anyway)
// are taken out; the others, and max_read, which the kernel needs as a
// mount option too, are passed on to libfuse.
std::vector<std::string> takeOptions(const std::vector<std::string>& given, Served& s) {
    std::vector<std::string> passed;
    for (const std::string& list : given) {
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t comma = std::min(list.find(',', start), list.size());
            const std::string o = list.substr(start, comma - start);
            start = comma + 1;
            if (o.empty()) continue;
            const std::size_t eq = o.find('=');
            const std::string key = o.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : o.substr(eq + 1);
            if (key == "kernel_cache" && eq == std::string::npos) continue;
            if (key == "attr_timeout") {
                s.attrTimeout = timeoutValue(o, value);
            } else if (key == "entry_timeout") {
                s.entryTimeout = timeoutValue(o, value);
            } else if (key == "max_readahead") {
                s.maxReadahead = sizeValue(o, value);
            } else if (key == "max_read") {
                s.maxRead = sizeValue(o, value);
            } else {
                passed.push_back(o);
            }
        }
    }
    passed.push_back("max_read=" + std::to_string(s.maxRead));
    return passed;
}

// The start of a mount reported to whoever waits for it: "" once the mount
// answers, else the reason it failed.
using StartReport = std::function<void(const std::string& failure)>;

// Serves until unmounted or signalled. The mount counts as started once a
// stat of the mount point has been answered, which needs the kernel's INIT
// answered first: a mount that libfuse refuses after mounting fails here,
// not later in silence.
int serve(Session& session, const std::string& point, const StartReport& started) {
    std::atomic<bool> refused{false};
    std::atomic<bool> answered{false};
    std::thread probe([&] {
        struct stat st;
        const bool ok = ::stat(point.c_str(), &st) == 0;
        const int code = errno;
        answered = true;
        if (ok) return started("");
        refused = true;
        started(std::strerror(code) + lastFuseWords());
        // Ends the loop as a signal would.
        fuse_session_exit(session.get());
        ::kill(::getpid(), SIGTERM);
    });
    // The configuration of this API version (fuse_loop_cfg_create's is a
    // later one, which this version's loop would misread).
    fuse_loop_config config;
    std::memset(&config, 0, sizeof config);
    config.clone_fd = 0;
    config.max_idle_threads = 10;
    const int status = fuse_session_loop_mt(session.get(), &config);
    // Ended before the kernel's INIT was answered: the probe's stat waits
    // for an answer that will not come until the connection closes.
    if (!answered) fuse_session_unmount(session.get());
    probe.join();
    if (refused) return 1;
    // A signal that ends the mount is the ordinary way to stop serving: the
    // loop gives its number.
    return status == 0 || status == SIGINT || status == SIGTERM || status == SIGHUP ? 0 : 1;
}

// Leaves the caller's session in the background: the caller's process waits
// until the child's mount has started (or failed to) and learns why through
// a pipe; the child serves. Returns in the child with the write end.
class Background {
public:
    Background() {
        if (::pipe(pipe_) != 0) throw QlwaError(std::string("cannot serve the mount: ") + std::strerror(errno));
        std::cout.flush();
        std::cerr.flush();
        const pid_t pid = ::fork();
        if (pid < 0) throw QlwaError(std::string("cannot serve the mount: ") + std::strerror(errno));
        if (pid > 0) {
            ::close(pipe_[1]);
            std::string failure;
            char c = 0;
            bool ok = false;
            bool first = true;
            for (ssize_t got; (got = ::read(pipe_[0], &c, 1)) != 0;) {
                if (got < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                if (first && c == '\0') ok = true;
                if (!first) failure.push_back(c);
                first = false;
                if (ok) break;
            }
            ::close(pipe_[0]);
            if (ok) std::_Exit(0);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            parentFailure_ = failure.empty() ? "cannot mount: the mount process ended" : failure;
            parent_ = true;
            return;
        }
        ::close(pipe_[0]);
        ::setsid();
    }
    bool parent() const { return parent_; }
    const std::string& parentFailure() const { return parentFailure_; }
    // In the child: tells the waiting process, once.
    void report(const std::string& failure) {
        if (pipe_[1] < 0) return;
        const std::string message = (failure.empty() ? std::string(1, '\0') : "!" + failure);
        [[maybe_unused]] const ssize_t ignored = ::write(pipe_[1], message.data(), message.size());
        ::close(pipe_[1]);
        pipe_[1] = -1;
        if (failure.empty()) detachStdio();
    }

private:
    static void detachStdio() {
        {
            std::lock_guard<std::mutex> guard(fuseSaidLock);
            fuseEchoes = false;
        }
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0) return;
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null > 2) ::close(null);
    }
    int pipe_[2] = {-1, -1};
    bool parent_ = false;
    std::string parentFailure_;
};

}  // namespace

bool MountSupported() { return true; }

int RunMount(const MountRequest& request, std::ostream& err) {
    struct stat image;
    if (::stat(request.image.c_str(), &image) != 0)
        throw QlwaError(CurrentMessageWith(Msg::UnableToOpen, request.image));
    auto source = FileSource::open(request.image);
    if (!source) throw QlwaError(CurrentMessageWith(Msg::UnableToOpen, request.image));
    struct stat point;
    if (::stat(request.mountPoint.c_str(), &point) != 0 || !S_ISDIR(point.st_mode)) {
        throw QlwaError("not a folder: " + request.mountPoint);
    }
    struct stat device;
    if (::stat("/dev/fuse", &device) != 0) {
        throw QlwaError("FUSE is not available on this machine (/dev/fuse is missing): cannot mount " + request.image);
    }

    MountSettings settings = request.settings;
    settings.containerTime = image.st_mtime;
    const bool foreground = request.foreground;
    auto log = [&err, foreground](const std::string& line) {
        if (foreground) {
            err << "ondrel-cli: " << TerminalSafe(line) << std::endl;
        } else {
            syslog(LOG_ERR, "%s", line.c_str());
        }
    };
    MountTree tree(OpenMedium(std::move(source)), settings, log);

    Served s;
    s.tree = &tree;
    s.uid = getuid();
    s.gid = getgid();
    const MediumSpace space = tree.Space();
    s.blockSize = space.unitSize;
    s.blocks = space.units;

    std::error_code ec;
    std::string fsname = "ondrel:" + std::filesystem::absolute(request.image, ec).string();
    for (char& c : fsname) {
        if (c == ',') c = '_';  // the option list's separator
    }
    std::vector<std::string> argv{"ondrel-cli"};
    for (const std::string& o : takeOptions(request.fuseOptions, s)) {
        argv.push_back("-o");
        argv.push_back(o);
    }
    argv.push_back("-o");
    argv.push_back("ro,default_permissions,subtype=ondrel,fsname=" + fsname);
    // The daemon leaves the current folder: it unmounts by the absolute path.
    const std::string absolutePoint = std::filesystem::canonical(request.mountPoint, ec).string();
    if (ec) throw QlwaError("cannot mount " + request.image + " at " + request.mountPoint);

    fuse_set_log_func(keepFuseLog);
    std::optional<Background> background;
    if (!foreground) {
        background.emplace();
        if (background->parent()) {
            throw QlwaError(background->parentFailure());
        }
    }
    // From here on, in the process that serves. A failure before serving
    // goes to the waiting process (in the background) or up as an error.
    auto fail = [&](const std::string& why) -> int {
        const std::string text = "cannot mount " + request.image + " at " + request.mountPoint + why;
        if (!background) throw QlwaError(text);
        background->report(text);
        return 1;
    };
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(raw.size()), raw.data());
    const fuse_lowlevel_ops ops = operations();
    Session session(args, ops, s);
    fuse_opt_free_args(&args);
    if (!session.get()) return fail(": the FUSE options were refused" + lastFuseWords());
    if (!session.handleSignals()) return fail(": no signal handlers");
    if (!session.mount(absolutePoint)) return fail(lastFuseWords());
    if (!foreground) openlog("ondrel-cli", LOG_PID, LOG_USER);
    if (::chdir("/") != 0) {
        // Nothing depends on the folder the daemon stays in.
    }
    std::string startFailure;
    const int status = serve(session, absolutePoint, [&](const std::string& why) {
        if (!why.empty()) startFailure = "cannot mount " + request.image + " at " + request.mountPoint + ": " + why;
        if (background) background->report(startFailure);
    });
    if (!startFailure.empty() && !background) throw QlwaError(startFailure);
    return status;
}

}  // namespace ondrel

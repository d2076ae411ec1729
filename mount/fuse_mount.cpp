// The FUSE 3 adapter: low-level requests mapped onto a MountTree, served by
// FUSE's multithreaded loop. Inode numbers are the tree's own, stable for
// the life of the mount; nodes are never forgotten.
#define FUSE_USE_VERSION 34
#include <fuse_lowlevel.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "browser/messages.h"
#include "container/error.h"
#include "container/path_text.h"
#include "container/source.h"
#include "mount/mount_run.h"

namespace ondrel {

namespace {

// The tree never changes: the kernel may keep names and attributes.
constexpr double kForever = 86400.0;

// What every request handler needs, one for each mount. RunMount fills it before the session
// starts and opInit sets noOpendir while the connection is set up; after that the threads only
// read it, so it has no lock.
struct Served {
    MountTree* tree = nullptr;
    uid_t uid = 0;
    gid_t gid = 0;
    std::uint32_t blockSize = 512;
    std::uint64_t blocks = 0;
    bool noOpendir = false;  // the kernel may skip OPENDIR
};

// The user data is the Served pointer that Session gave to fuse_session_new.
Served& served(fuse_req_t req) { return *static_cast<Served*>(fuse_req_userdata(req)); }

// Builds the attributes from the tree's and the mount's owner. No write bit is ever set, and all
// three times are the entry's one mtime.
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
    // st_blocks counts units of 512 bytes whatever st_blksize says, rounded up: 513 bytes give
    // (513 + 511) / 512 = 2, and 0 bytes give 0.
    st.st_blocks = static_cast<blkcnt_t>((a.size + 511) / 512);
    st.st_mtim.tv_sec = a.mtime;
    st.st_atim.tv_sec = a.mtime;
    st.st_ctim.tv_sec = a.mtime;
    return st;
}

// The generation stays 0 from the memset, which is enough because an inode number keeps its
// meaning for the whole mount.
fuse_entry_param entryOf(const Served& s, const MountAttr& a) {
    fuse_entry_param e;
    std::memset(&e, 0, sizeof e);
    e.ino = a.ino;
    e.attr = statOf(s, a);
    e.attr_timeout = kForever;
    e.entry_timeout = kForever;
    return e;
}

// Runs a request's work; a failure becomes its errno, anything unexpected EIO.
template <typename Work>
void answer(fuse_req_t req, Work&& work) {
    // A request takes exactly one reply, so work must throw only while it has not replied yet. No
    // exception may leave here, since the callers are libfuse's C functions.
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
    // Larger requests for large files (the kernel sizes reads by max_write's pages).
    conn->max_write = 1u << 20;
    conn->max_readahead = 1u << 20;
    // Opening a folder needs no word from the tree: the kernel then sends no
    // OPENDIR and RELEASEDIR at all (opOpendir answers ENOSYS once).
    if (conn->capable & FUSE_CAP_NO_OPENDIR_SUPPORT) {
        conn->want |= FUSE_CAP_NO_OPENDIR_SUPPORT;
        // Remembered for opOpendir: ENOSYS means "no need to ask" only to a kernel with this
        // capability; to another it would be a plain failure to open the folder.
        static_cast<Served*>(data)->noOpendir = true;
    }
}

void opOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    answer(req, [&] {
        // Checked before ENOSYS is given, so that a node which is no folder gets its own error.
        if (!served(req).tree->GetAttr(ino).directory) throw MountFailure(ENOTDIR);
        if (served(req).noOpendir) throw MountFailure(ENOSYS);
        fuse_reply_open(req, fi);
    });
}

// No count of lookups is kept and no forget operation is set, because nodes live as long as the
// mount.
void opLookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    answer(req, [&] {
        const fuse_entry_param e = entryOf(served(req), served(req).tree->Lookup(parent, name));
        fuse_reply_entry(req, &e);
    });
}

void opGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    answer(req, [&] {
        const struct stat st = statOf(served(req), served(req).tree->GetAttr(ino));
        fuse_reply_attr(req, &st, kForever);
    });
}

// Directory offsets: 1 after ".", 2 after "..", then 3 + the tree's index.
void readDirectory(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t off, bool plus) {
    // Fills one buffer of at most size bytes, starting after the entry whose offset is off. With
    // plus, each entry carries its full attributes, which spares the kernel a lookup for each
    // name.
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
            // The fuse_add functions return the size the entry needs and write nothing when it
            // exceeds room, so an entry that does not fit leaves the buffer as it was.
            if (need > room) return false;
            used += need;
            return true;
        };
        try {
            MountAttr self = s.tree->GetAttr(ino);
            if (!self.directory) throw MountFailure(ENOTDIR);
            if (off < 1 && !put(".", self, 1)) return void(fuse_reply_buf(req, buf.data(), used));
            if (off < 2) {
                MountAttr up = self;
                up.ino = 0;  // the kernel knows the parent
                if (!put("..", up, 2)) return void(fuse_reply_buf(req, buf.data(), used));
            }
            // Undoes the shift by 2 made below. After the child with index 4 the tree's next is 5
            // and the kernel is given 7; it comes back with off 7, and the listing goes on at 5.
            // Offsets 0 and 1 go on from the dots to the first child in the same reply.
            const std::uint64_t from = off < 2 ? 0 : static_cast<std::uint64_t>(off) - 2;
            // A false result says that the buffer is full. The entry refused is not lost: the next
            // request starts from the offset of the last one that fitted.
            s.tree->ReadDir(ino, from, [&](const std::string& name, const MountAttr& a, std::uint64_t next) {
                return put(name.c_str(), a, static_cast<off_t>(next + 2));
            });
        } catch (const MountFailure&) {
            // The entries listed before the failure come first; the failure
            // is the answer to the next request.
            if (used == 0) throw;
        }
        // When nothing was added, this empty reply is what tells the kernel that the folder has
        // ended.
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
        // Any access but reading is refused here, and so is truncation, which may come with a
        // read-only open.
        if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC)) throw MountFailure(EROFS);
        const MountTree::Opened opened = served(req).tree->Open(ino);
        fi->fh = opened.handle;
        // Contents never change, so pages cached by an earlier open stay valid. A damaged file
        // bypasses the page cache instead: each read then reaches opRead with the caller's own
        // range, not with whole pages read ahead.
        fi->keep_cache = opened.damaged ? 0 : 1;
        fi->direct_io = opened.damaged ? 1 : 0;
        // When the reply fails, as for an interrupted open, the kernel never learns of the handle
        // and sends no RELEASE, so it is given back here.
        if (fuse_reply_open(req, fi) != 0) served(req).tree->Release(opened.handle);
    });
}

void opRead(fuse_req_t req, fuse_ino_t, std::size_t size, off_t off, fuse_file_info* fi) {
    answer(req, [&] {
        // Each thread of the loop keeps its own buffer, which only grows, so most reads allocate
        // nothing. It can be used again at once because fuse_reply_buf has sent the bytes when it
        // returns.
        thread_local std::vector<std::uint8_t> buf;
        if (buf.size() < size) buf.resize(size);
        const std::size_t got = served(req).tree->Read(fi->fh, static_cast<std::uint64_t>(off), buf.data(), size);
        fuse_reply_buf(req, reinterpret_cast<const char*>(buf.data()), got);
    });
}

// Comes once for each successful open, after its last descriptor is closed, and gives the handle
// from opOpen back to the tree. Error 0 is the plain reply of success.
void opRelease(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    answer(req, [&] {
        served(req).tree->Release(fi->fh);
        fuse_reply_err(req, 0);
    });
}

void opGetxattr(fuse_req_t req, fuse_ino_t ino, const char* name, std::size_t size) {
    answer(req, [&] {
        for (const MountXattr& x : served(req).tree->Xattrs(ino)) {
            if (x.name != name) continue;
            // Size 0 asks only how long the value is; the caller then comes back with a buffer.
            // One that is too small gets ERANGE, never a cut value.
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
        // Each name ends with its own zero byte, the last one too: the names a and bc make 5
        // bytes.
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
        // f_blocks counts units of f_frsize, so the medium's own unit is used for both sizes. The
        // free counts stay 0 from the memset: there is no room to write.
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
// The arguments go unread; each signature is the one its slot in fuse_lowlevel_ops demands.
// Leaving the slots empty would answer ENOSYS, not that the file system is read-only.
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
    // Slots not set below stay null, which libfuse takes as operations that are not offered.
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
    // rmdir has the same signature as unlink and gets the same refusal.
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
    // libfuse copies ops but keeps the pointer to s, so s must outlive the session. A refused
    // option leaves se_ null, which the caller must check with get() before the other calls.
    Session(fuse_args& args, const fuse_lowlevel_ops& ops, Served& s) {
        se_ = fuse_session_new(&args, &ops, sizeof ops, &s);
    }
    // Undoes only the steps that succeeded, so it also serves when RunMount throws halfway through
    // the setup.
    ~Session() {
        if (!se_) return;
        if (mounted_) fuse_session_unmount(se_);
        if (signals_) fuse_remove_signal_handlers(se_);
        fuse_session_destroy(se_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    fuse_session* get() const { return se_; }
    // The assignment is meant: it records for the destructor whether there is something to undo,
    // and returns the same result.
    bool handleSignals() { return signals_ = fuse_set_signal_handlers(se_) == 0; }
    bool mount(const std::string& at) { return mounted_ = fuse_session_mount(se_, at.c_str()) == 0; }

private:
    fuse_session* se_ = nullptr;
    bool signals_ = false;
    bool mounted_ = false;
};

}  // namespace

bool MountSupported() { return true; }

// Serves the image until it is unmounted and returns 0, or 1 if the loop ended with an error.
// Setup failures throw QlwaError, and all the steps up to the mount run before the process goes to
// the background, so the caller still sees them.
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
    // Tested early to give a clear message; only the presence of the device is checked, not the
    // right to open it.
    if (::stat("/dev/fuse", &device) != 0) {
        throw QlwaError("FUSE is not available on this machine (/dev/fuse is missing): cannot mount " + request.image);
    }

    MountSettings settings = request.settings;
    // The image file's own modification time, from the stat above, is handed to the tree.
    settings.containerTime = image.st_mtime;
    const bool foreground = request.foreground;
    // A daemon's standard error leads nowhere, so in the background the lines go to syslog. The
    // "%s" there keeps a percent sign in a name from being read as a format.
    auto log = [&err, foreground](const std::string& line) {
        if (foreground) {
            err << "ondrel-cli: " << TerminalSafe(line) << std::endl;
        } else {
            syslog(LOG_ERR, "%s", line.c_str());
        }
    };
    // The tree and s are declared before the session, so they are destroyed after it and no
    // request can outlive them.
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
        // Otherwise the rest of the path would be read as another option: a,b.img is shown as
        // a_b.img.
        if (c == ',') c = '_';  // the option list's separator
    }
    std::vector<std::string> argv{"ondrel-cli"};
    for (const std::string& o : request.fuseOptions) {
        argv.push_back("-o");
        argv.push_back(o);
    }
    argv.push_back("-o");
    // These follow the user's options, so ro comes after any rw given there. With
    // default_permissions the kernel itself checks the owner and modes from statOf, which is why
    // no handler checks access.
    argv.push_back("ro,default_permissions,subtype=ondrel,fsname=" + fsname);
    // The pointers are taken only once argv is complete, since a later push_back could move the
    // strings.
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(raw.size()), raw.data());

    const fuse_lowlevel_ops ops = operations();
    Session session(args, ops, s);
    fuse_opt_free_args(&args);
    if (!session.get()) throw QlwaError("cannot mount " + request.image + ": the FUSE options were refused");
    // Set before the mount, so that a signal to stop ends the loop and the destructor unmounts.
    if (!session.handleSignals()) throw QlwaError("cannot mount " + request.image + ": no signal handlers");
    // The daemon leaves the current folder: it unmounts by the absolute path.
    const std::string absolutePoint = std::filesystem::canonical(request.mountPoint, ec).string();
    // ec is set when the path could not be resolved; mount is then not tried at all.
    if (ec || !session.mount(absolutePoint)) {
        throw QlwaError("cannot mount " + request.image + " at " + request.mountPoint);
    }
    if (!foreground) openlog("ondrel-cli", LOG_PID, LOG_USER);
    // In the background the caller's process ends here, once the mount is
    // in place; the child serves.
    if (fuse_daemonize(foreground ? 1 : 0) != 0) throw QlwaError("cannot serve the mount at " + request.mountPoint);

    // The loop starts its threads only now, after the fork in fuse_daemonize, because a fork
    // carries over just the calling thread.
    fuse_loop_config config;
    std::memset(&config, 0, sizeof config);
    config.clone_fd = 0;
    // Threads are started as requests need them; idle ones beyond 10 end again.
    config.max_idle_threads = 10;
    const int status = fuse_session_loop_mt(session.get(), &config);
    return status == 0 ? 0 : 1;
}

}  // namespace ondrel

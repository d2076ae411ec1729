// The tree a mount serves: the container's directories as folders and its
// files under the PC names the tree extraction gives them, in the chosen
// style. Folders are listed when first asked for, attributes come from the
// directory entries without reading data, and file data is read only for
// the bytes asked for. Nothing here knows FUSE: the adapter maps its
// requests onto these calls, and a failure carries the errno it answers.
//
// Every call may come from any thread: one lock guards the tree and the
// container, whose caches are not safe for concurrent use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "container/charset.h"
#include "container/container.h"
#include "container/medium.h"
#include "container/walk_bounds.h"
#include "extraction/options.h"

namespace ondrel {

class EntryData;

// A request the tree cannot answer, with the errno that says why.
class MountFailure : public std::runtime_error {
public:
    explicit MountFailure(int code) : std::runtime_error("mount request failed"), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

struct MountSettings {
    int style = kTagSimple;  // an option value of the extraction (1, 3, 4, 5 or 7)
    std::string extension = kDefaultQEmulExtension;
    Charset charset = Charset::Windows1252;
    // The container file's own modification time (Unix seconds): the time of
    // the root, of qlay.dir files and of entries without an update date.
    std::int64_t containerTime = 0;
};

using MountIno = std::uint64_t;
inline constexpr MountIno kMountRootIno = 1;

struct MountAttr {
    MountIno ino = 0;
    bool directory = false;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
};

struct MountXattr {
    std::string name;
    std::string value;
};

// The extended attribute names, in the order listed.
inline constexpr const char* kXattrHeader = "user.qdos.header";
inline constexpr const char* kXattrType = "user.qdos.type";
inline constexpr const char* kXattrDataSpace = "user.qdos.dataspace";
inline constexpr const char* kXattrName = "user.qdos.name";

class MountTree {
public:
    // log receives one line per damaged directory or file met: its QL path
    // as ls -R shows it (in the settings' charset, "/" and "\\" inside names
    // escaped, controls as "\xNN"), ": " and the error. Raises message
    // 37 for invalid option values.
    MountTree(std::unique_ptr<Medium> medium, MountSettings settings, std::function<void(const std::string&)> log = {});
    ~MountTree();
    MountTree(const MountTree&) = delete;
    MountTree& operator=(const MountTree&) = delete;

    // The entry called name in folder parent (listing the folder first when
    // needed): ENOENT when there is none, ENOTDIR when parent is a file, EIO
    // when the folder could not be listed up to such a name.
    MountAttr Lookup(MountIno parent, const std::string& name);
    MountAttr GetAttr(MountIno ino);

    // Calls add(name, attr, next) for the entries of a folder from index
    // `from` on (no "." and ".."), in slot order, until add returns false;
    // next is the index that follows. EIO when the walk reaches the end of
    // what a damaged folder could list; ENOTDIR for a file.
    void ReadDir(MountIno ino, std::uint64_t from,
                 const std::function<bool(const std::string&, const MountAttr&, std::uint64_t)>& add);

    struct Opened {
        std::uint64_t handle = 0;
        // The file's chain does not reach its length: reads must reach the
        // tree as they are asked (no page cache filling a short read with
        // zeros), so the readable bytes come and then EIO.
        bool damaged = false;
    };
    // A handle for reading a file; EISDIR for a folder.
    Opened Open(MountIno ino);
    // Up to n bytes at offset into out; returns how many (fewer only at the
    // end). A file whose chain breaks gives the bytes before the break, then
    // EIO.
    std::size_t Read(std::uint64_t handle, std::uint64_t offset, std::uint8_t* out, std::size_t n);
    void Release(std::uint64_t handle);

    // The QDOS attributes of an entry (none for the root and qlay.dir files).
    std::vector<MountXattr> Xattrs(MountIno ino);

    // Nodes made so far (the root counts).
    std::size_t NodeCount();
    // The medium's allocation units, for the file system's statistics.
    MediumSpace Space() { return medium_->Space(); }

private:
    struct Node;
    struct OpenFile;

    Node& node(MountIno ino);
    void list(Node& folder);
    std::string qlPath(const Node& n) const;
    MountAttr attrOf(const Node& n) const;
    void addQLayDir(Node& folder, MountIno first);
    std::size_t readData(OpenFile& file, std::uint64_t offset, std::uint8_t* out, std::size_t n);

    std::mutex lock_;
    std::unique_ptr<Medium> medium_;
    MountSettings settings_;
    ExtractOptions options_;
    std::function<void(const std::string&)> log_;
    std::vector<std::unique_ptr<Node>> nodes_;  // node ino is at index ino - 1
    WalkBounds bounds_;                         // of the one walk the listings of the mount's lifetime make
    std::unordered_map<std::uint64_t, std::unique_ptr<OpenFile>> open_;
    std::uint64_t nextHandle_ = 1;
};

}  // namespace ondrel

#include "mount/mount_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "browser/messages.h"
#include "container/bilingual_error.h"
#include "container/entry_data.h"
#include "container/error.h"
#include "container/path_text.h"
#include "container/ql_time.h"
#include "extraction/export_file.h"
#include "extraction/pc_names.h"
#include "extraction/qemul_header.h"
#include "extraction/qlay_directory.h"

namespace ondrel {

namespace {

// A damaged file's readable bytes are found again in pieces of this size:
// every medium's units (clusters, sectors, blocks) are whole multiples of
// it, so a break at a unit's end is found exactly.
constexpr std::uint32_t kRetryPiece = 512;

// Whether the file's data reads to its end, found as the medium finds it
// with the least reading (on QXL.WIN, through the map alone).
bool readsToItsEnd(EntryData& data) {
    try {
        data.Check();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

struct MountTree::Node {
    enum class Kind { Folder, File, QLayDir };
    Kind kind = Kind::File;
    MountIno ino = 0;
    MountIno parent = 0;
    std::string name;       // the PC name
    bool hasEntry = false;  // false for the root and qlay.dir files
    QdosHeader entry;
    std::uint64_t ref = 0;     // the entry's handle on the medium
    bool qemulHeader = false;  // the file is shown with the Q-emuLator header in front
    int depth = 0;             // 0 for the root

    // Folders.
    bool listed = false;
    bool failed = false;  // the listing stopped with an error
    std::vector<MountIno> children;
    std::unordered_map<std::string, MountIno> byName;

    // qlay.dir files.
    std::vector<std::uint8_t> bytes;
};

struct MountTree::OpenFile {
    MountIno ino = 0;
    std::unique_ptr<EntryData> data;  // none for qlay.dir files and files without data
};

MountTree::MountTree(std::unique_ptr<Medium> medium, MountSettings settings,
                     std::function<void(const std::string&)> log)
    : medium_(std::move(medium)), settings_(std::move(settings)), log_(std::move(log)) {
    options_.SetValue(settings_.style);
    options_.SetQEmulExtension(settings_.extension);
    options_.CheckOptions();
    auto root = std::make_unique<Node>();
    root->kind = Node::Kind::Folder;
    root->ino = kMountRootIno;
    nodes_.push_back(std::move(root));
}

MountTree::~MountTree() {
    open_.clear();
    nodes_.clear();
}

MountTree::Node& MountTree::node(MountIno ino) {
    if (ino == 0 || ino > nodes_.size()) throw MountFailure(ENOENT);
    return *nodes_[ino - 1];
}

std::string MountTree::qlPath(const Node& n) const {
    std::vector<const Node*> chain;
    for (const Node* at = &n; at->ino != kMountRootIno; at = nodes_[at->parent - 1].get()) chain.push_back(at);
    // As ls -R shows paths: names escaped and joined with '/', terminal-safe.
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) path += '/';
        AppendEscapedName(path, EntryName((*it)->entry));
    }
    return chain.empty() ? "." : ShownText(path, settings_.charset);
}

MountAttr MountTree::attrOf(const Node& n) const {
    MountAttr a;
    a.ino = n.ino;
    a.directory = n.kind == Node::Kind::Folder;
    a.mtime = settings_.containerTime;
    if (n.hasEntry && n.entry.updateDate() != 0) a.mtime = QlDateToUnix(n.entry.updateDate());
    if (n.kind == Node::Kind::File) {
        a.size = DataBytes(n.entry);
        if (n.qemulHeader) a.size += kQEmulHeaderSize;
    } else if (n.kind == Node::Kind::QLayDir) {
        a.size = n.bytes.size();
    }
    return a;
}

void MountTree::list(Node& folder) {
    if (folder.listed) return;
    folder.listed = true;
    auto fail = [&](const std::string& message) {
        folder.failed = true;
        if (log_) log_(qlPath(folder) + ": " + message);
    };
    // The walks' bound: a folder's own entry lies at depth - 1.
    if (folder.ino != kMountRootIno && WalkBounds::TooDeep(folder.depth - 1)) return fail(errors::kNestedTooDeep);

    const MediumEntry dir = folder.ino == kMountRootIno ? medium_->Root() : MediumEntry{folder.entry, folder.ref};
    // A directory is listed once per mount, and no unit serves two
    // directory listings: a chain that loops back or runs into another
    // directory stops where it does, so the whole tree is bounded by the
    // medium's size.
    if (!bounds_.Enter(dir.ref)) return fail(errors::kDirectoryChainRepeats);

    FolderNamer namer(options_, settings_.charset);
    const MountIno first = nodes_.size() + 1;
    // One node per folder, and per file the extraction writes for an entry.
    auto add = [&](const MediumEntry& e, Node::Kind kind, std::string name, bool qemulHeader) {
        auto child = std::make_unique<Node>();
        child->kind = kind;
        child->ino = nodes_.size() + 1;
        child->parent = folder.ino;
        child->name = std::move(name);
        child->hasEntry = true;
        child->entry = e.header;
        child->ref = e.ref;
        child->qemulHeader = qemulHeader;
        child->depth = folder.depth + 1;
        folder.children.push_back(child->ino);
        folder.byName.emplace(child->name, child->ino);
        nodes_.push_back(std::move(child));
    };
    auto addEntry = [&](const MediumEntry& e) {
        const std::string name = namer.Take(e.header);
        if (IsDirectoryEntry(e.header)) return add(e, Node::Kind::Folder, name, false);
        const ExportPlan plan = PlanExport(options_, name, e.header);
        if (plan.bareFile) add(e, Node::Kind::File, name, false);
        if (plan.qemulFile) add(e, Node::Kind::File, plan.qemulName, plan.qemulHeader);
    };
    try {
        const std::unique_ptr<DirectoryCursor> cursor = medium_->OpenDirectory(dir, &bounds_);
        const std::uint32_t slots = cursor->Slots();
        for (std::uint32_t slot = 0; slot < slots; ++slot) {
            const MediumEntry e = cursor->Entry(slot);
            if (!IsEmptyEntry(e.header)) addEntry(e);
        }
    } catch (const std::exception& error) {
        fail(ErrorTextIn(error, CurrentLanguage));
    }
    if (options_.ExportQLay) addQLayDir(folder, first);
}

// The qlay.dir the tree extraction writes into this folder: the records its
// exports store there one after another, in slot order.
void MountTree::addQLayDir(Node& folder, MountIno first) {
    QLayDirectory directory{QLayDirectory::InMemory{}};
    std::size_t files = 0;
    std::size_t refused = 0;
    for (MountIno ino = first; ino <= nodes_.size(); ++ino) {
        const Node& n = *nodes_[ino - 1];
        if (n.parent != folder.ino || n.kind != Node::Kind::File || n.qemulHeader) continue;
        ++files;
        try {
            directory.Record(n.entry, n.name);
        } catch (const QlwaError&) {
            ++refused;  // full: the extraction reports the file and writes no record
        }
    }
    if (files == 0) return;
    if (refused > 0 && log_) {
        log_(qlPath(folder) + ": " + CurrentMessage(Msg::QLayDirectoryFull) + " (" + std::to_string(refused) +
             " files without a record)");
    }
    auto qlay = std::make_unique<Node>();
    qlay->kind = Node::Kind::QLayDir;
    qlay->parent = folder.ino;
    qlay->name = kQLayDirName;
    qlay->depth = folder.depth + 1;
    qlay->bytes = directory.Bytes();
    qlay->ino = nodes_.size() + 1;
    folder.children.push_back(qlay->ino);
    folder.byName.emplace(qlay->name, qlay->ino);
    nodes_.push_back(std::move(qlay));
}

MountAttr MountTree::Lookup(MountIno parent, const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    Node& folder = node(parent);
    if (folder.kind != Node::Kind::Folder) throw MountFailure(ENOTDIR);
    list(folder);
    const auto it = folder.byName.find(name);
    if (it == folder.byName.end()) throw MountFailure(folder.failed ? EIO : ENOENT);
    return attrOf(node(it->second));
}

MountAttr MountTree::GetAttr(MountIno ino) {
    std::lock_guard<std::mutex> guard(lock_);
    return attrOf(node(ino));
}

void MountTree::ReadDir(MountIno ino, std::uint64_t from,
                        const std::function<bool(const std::string&, const MountAttr&, std::uint64_t)>& add) {
    std::lock_guard<std::mutex> guard(lock_);
    Node& folder = node(ino);
    if (folder.kind != Node::Kind::Folder) throw MountFailure(ENOTDIR);
    list(folder);
    for (std::uint64_t i = from; i < folder.children.size(); ++i) {
        const Node& child = node(folder.children[i]);
        if (!add(child.name, attrOf(child), i + 1)) return;
    }
    if (folder.failed) throw MountFailure(EIO);
}

MountTree::Opened MountTree::Open(MountIno ino) {
    std::lock_guard<std::mutex> guard(lock_);
    Node& n = node(ino);
    if (n.kind == Node::Kind::Folder) throw MountFailure(EISDIR);
    auto file = std::make_unique<OpenFile>();
    file->ino = ino;
    Opened opened;
    if (n.kind == Node::Kind::File && n.entry.length() > 64) {
        file->data = std::make_unique<EntryData>(*medium_, MediumEntry{n.entry, n.ref});
        opened.damaged = !readsToItsEnd(*file->data);
    }
    opened.handle = nextHandle_++;
    open_.emplace(opened.handle, std::move(file));
    return opened;
}

void MountTree::Release(std::uint64_t handle) {
    std::lock_guard<std::mutex> guard(lock_);
    open_.erase(handle);
}

std::size_t MountTree::readData(OpenFile& file, std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    if (!file.data) return 0;
    try {
        return file.data->Read(offset, out, n);
    } catch (const std::exception&) {
        // The bytes before the break: read again a cluster at a time.
    }
    const std::uint32_t S = kRetryPiece;
    std::size_t done = 0;
    try {
        while (done < n) {
            const std::uint64_t at = offset + done;
            const std::size_t piece = std::min<std::uint64_t>(n - done, S - (at + 64) % S);
            const std::size_t got = file.data->Read(at, out + done, piece);
            done += got;
            if (got < piece) break;
        }
    } catch (const std::exception& error) {
        if (done == 0) {
            if (log_) log_(qlPath(node(file.ino)) + ": " + ErrorTextIn(error, CurrentLanguage));
            throw MountFailure(EIO);
        }
    }
    return done;
}

std::size_t MountTree::Read(std::uint64_t handle, std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = open_.find(handle);
    if (it == open_.end()) throw MountFailure(EBADF);
    OpenFile& file = *it->second;
    const Node& f = node(file.ino);
    if (f.kind == Node::Kind::QLayDir) {
        if (offset >= f.bytes.size()) return 0;
        const std::size_t k = std::min<std::uint64_t>(n, f.bytes.size() - offset);
        std::memcpy(out, f.bytes.data() + offset, k);
        return k;
    }
    std::size_t done = 0;
    if (f.qemulHeader && offset < kQEmulHeaderSize) {
        const auto header = QEmulHeaderBytes(f.entry);
        done = std::min<std::uint64_t>(n, kQEmulHeaderSize - offset);
        std::memcpy(out, header.data() + offset, done);
        offset = kQEmulHeaderSize;
    }
    if (f.qemulHeader) offset -= kQEmulHeaderSize;
    if (done < n) done += readData(file, offset, out + done, n - done);
    return done;
}

std::vector<MountXattr> MountTree::Xattrs(MountIno ino) {
    std::lock_guard<std::mutex> guard(lock_);
    const Node& n = node(ino);
    if (!n.hasEntry) return {};
    const auto& raw = n.entry.bytes();
    return {
        {kXattrHeader, std::string(raw.begin(), raw.end())},
        {kXattrType, std::to_string(n.entry.type())},
        {kXattrDataSpace, std::to_string(n.entry.dataSpace())},
        {kXattrName, EntryName(n.entry)},
    };
}

std::size_t MountTree::NodeCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return nodes_.size();
}

}  // namespace ondrel

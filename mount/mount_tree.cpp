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

// The files whose readers are kept between reads: enough for the readers
// the kernel keeps busy at once, few enough that memory stays flat however
// many files a copy reads.
constexpr std::size_t kCachedReaders = 32;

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

// One node per folder or file served, kept small: a mount of many files
// holds one each, and what only folders and qlay.dir files need lies apart.
struct MountTree::Node {
    enum class Kind : std::uint8_t { Folder, File, QLayDir };
    Kind kind = Kind::File;
    bool hasEntry = false;     // false for the root and qlay.dir files
    bool qemulHeader = false;  // the file is shown with the Q-emuLator header in front
    std::uint16_t depth = 0;   // 0 for the root
    MountIno ino = 0;
    MountIno parent = 0;
    std::string name;  // the PC name
    QdosHeader entry;
    std::uint64_t ref = 0;  // the entry's handle on the medium

    // Folders: their children are the nodes first .. first + count - 1, made
    // together when the folder is listed. qlay.dir files: their bytes.
    struct Extra {
        bool listed = false;
        bool failed = false;  // the listing stopped with an error
        MountIno first = 0;
        std::uint32_t count = 0;
        std::vector<std::uint32_t> byName;  // child positions, ordered by name
        std::vector<std::uint8_t> bytes;
    };
    std::unique_ptr<Extra> extra;

    Extra& more() {
        if (!extra) extra = std::make_unique<Extra>();
        return *extra;
    }
};

struct MountTree::OpenFile {
    MountIno ino = 0;
    std::unique_ptr<EntryData> data;  // none for qlay.dir files and files without data
    bool damaged = false;             // the data does not read to its end
    bool logged = false;              // its damage has had its log line
};

MountTree::MountTree(std::unique_ptr<Medium> medium, MountSettings settings,
                     std::function<void(const std::string&)> log)
    : medium_(std::move(medium)), settings_(std::move(settings)), log_(std::move(log)) {
    options_.SetValue(settings_.style);
    options_.SetQEmulExtension(settings_.extension);
    options_.CheckOptions();
    Node& root = nodes_.emplace_back();
    root.kind = Node::Kind::Folder;
    root.ino = kMountRootIno;
}

MountTree::~MountTree() {
    readers_.clear();
    nodes_.clear();
}

MountTree::Node& MountTree::node(MountIno ino) {
    if (ino == 0 || ino > nodes_.size()) throw MountFailure(ENOENT);
    return nodes_[ino - 1];
}

std::string MountTree::qlPath(const Node& n) const {
    std::vector<const Node*> chain;
    for (const Node* at = &n; at->ino != kMountRootIno; at = &nodes_[at->parent - 1]) chain.push_back(at);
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
        a.size = n.extra ? n.extra->bytes.size() : 0;
    }
    return a;
}

void MountTree::list(Node& folder) {
    Node::Extra& listing = folder.more();
    if (listing.listed) return;
    listing.listed = true;
    listing.first = nodes_.size() + 1;
    auto fail = [&](const std::string& message) {
        listing.failed = true;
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
        Node& child = nodes_.emplace_back();
        child.kind = kind;
        child.ino = nodes_.size();
        child.parent = folder.ino;
        child.name = std::move(name);
        child.hasEntry = true;
        child.entry = e.header;
        child.ref = e.ref;
        child.qemulHeader = qemulHeader;
        child.depth = static_cast<std::uint16_t>(folder.depth + 1);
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
        // A length the medium cannot hold fails the listing, as it fails ls.
        cursor->Finish();
    } catch (const std::exception& error) {
        fail(ErrorTextIn(error, CurrentLanguage));
    }
    if (options_.ExportQLay) addQLayDir(folder, first);
    listing.count = static_cast<std::uint32_t>(nodes_.size() + 1 - first);
    listing.byName.resize(listing.count);
    for (std::uint32_t i = 0; i < listing.count; ++i) listing.byName[i] = i;
    // Names are distinct; should two ever be equal, the first in slot order wins.
    std::sort(listing.byName.begin(), listing.byName.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::string& nameA = nodes_[first - 1 + a].name;
        const std::string& nameB = nodes_[first - 1 + b].name;
        return nameA != nameB ? nameA < nameB : a < b;
    });
}

// The qlay.dir the tree extraction writes into this folder: the records its
// exports store there one after another, in slot order.
void MountTree::addQLayDir(Node& folder, MountIno first) {
    QLayDirectory directory{QLayDirectory::InMemory{}};
    std::size_t files = 0;
    std::size_t refused = 0;
    for (MountIno ino = first; ino <= nodes_.size(); ++ino) {
        const Node& n = nodes_[ino - 1];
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
    Node& qlay = nodes_.emplace_back();
    qlay.kind = Node::Kind::QLayDir;
    qlay.parent = folder.ino;
    qlay.name = kQLayDirName;
    qlay.depth = static_cast<std::uint16_t>(folder.depth + 1);
    qlay.more().bytes = directory.Bytes();
    qlay.ino = nodes_.size();
}

MountAttr MountTree::Lookup(MountIno parent, const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    Node& folder = node(parent);
    if (folder.kind != Node::Kind::Folder) throw MountFailure(ENOTDIR);
    list(folder);
    const Node::Extra& listing = *folder.extra;
    const auto it =
        std::lower_bound(listing.byName.begin(), listing.byName.end(), name,
                         [&](std::uint32_t i, const std::string& n) { return nodes_[listing.first - 1 + i].name < n; });
    if (it == listing.byName.end() || nodes_[listing.first - 1 + *it].name != name) {
        throw MountFailure(listing.failed ? EIO : ENOENT);
    }
    return attrOf(nodes_[listing.first - 1 + *it]);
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
    const Node::Extra& listing = *folder.extra;
    for (std::uint64_t i = from; i < listing.count; ++i) {
        const Node& child = nodes_[listing.first - 1 + i];
        if (!add(child.name, attrOf(child), i + 1)) return;
    }
    if (listing.failed) throw MountFailure(EIO);
}

MountTree::OpenFile& MountTree::reader(Node& n) {
    for (auto it = readers_.begin(); it != readers_.end(); ++it) {
        if ((*it)->ino != n.ino) continue;
        if (it != readers_.begin()) std::rotate(readers_.begin(), it, it + 1);
        return *readers_.front();
    }
    auto file = std::make_unique<OpenFile>();
    file->ino = n.ino;
    if (n.kind == Node::Kind::File && n.entry.length() > 64) {
        file->data = std::make_unique<EntryData>(*medium_, MediumEntry{n.entry, n.ref});
        file->damaged = !readsToItsEnd(*file->data);
    }
    if (readers_.size() == kCachedReaders) readers_.pop_back();
    readers_.insert(readers_.begin(), std::move(file));
    return *readers_.front();
}

MountTree::Opened MountTree::Open(MountIno ino) {
    std::lock_guard<std::mutex> guard(lock_);
    Node& n = node(ino);
    if (n.kind == Node::Kind::Folder) throw MountFailure(EISDIR);
    Opened opened;
    opened.damaged = reader(n).damaged;
    return opened;
}

std::size_t MountTree::readData(OpenFile& file, std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    if (!file.data) return 0;
    try {
        return file.data->Read(offset, out, n);
    } catch (const std::exception& error) {
        // The whole request fails: a short answer would be taken for the
        // end of the file, and the kernel would fill the rest of its page
        // with zeros.
        if (!file.logged && log_) log_(qlPath(node(file.ino)) + ": " + ErrorTextIn(error, CurrentLanguage));
        file.logged = true;
        throw MountFailure(EIO);
    }
}

std::size_t MountTree::Read(MountIno ino, std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    std::lock_guard<std::mutex> guard(lock_);
    Node& f = node(ino);
    if (f.kind == Node::Kind::Folder) throw MountFailure(EISDIR);
    if (f.kind == Node::Kind::QLayDir) {
        const std::vector<std::uint8_t>& bytes = f.extra->bytes;
        if (offset >= bytes.size()) return 0;
        const std::size_t k = std::min<std::uint64_t>(n, bytes.size() - offset);
        std::memcpy(out, bytes.data() + offset, k);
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
    if (done < n) done += readData(reader(f), offset, out + done, n - done);
    return done;
}

MountIno MountTree::Parent(MountIno ino) {
    std::lock_guard<std::mutex> guard(lock_);
    const Node& n = node(ino);
    return n.ino == kMountRootIno ? kMountRootIno : n.parent;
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

#include "extraction/tree_export.h"

#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "browser/messages.h"
#include "container/charset.h"
#include "container/container.h"
#include "container/error.h"
#include "extraction/export_file.h"
#include "extraction/qemul_header.h"
#include "extraction/qlay_directory.h"

namespace ondrel {

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

bool isUnsafe(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return true;
#ifdef _WIN32
    switch (c) {
        case '<': case '>': case ':': case '"': case '|': case '?': case '*': return true;
        default: break;
    }
#endif
    return IsFolderSeparator(static_cast<char>(c));
}

std::string withSeparator(std::string folder) {
    if (folder.empty() || !IsFolderSeparator(folder.back())) folder.push_back(kSeparator);
    return folder;
}

// The first bytes of a UTF-8 text, at most max of them, not cutting a
// character.
std::string utf8Prefix(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text;
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

std::uint64_t dataBytes(const QdosHeader& entry) { return entry.length() < 64 ? 0 : entry.length() - 64; }

bool isSymlink(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::symlink;
}

// The names already given out in one PC folder, folded: the files and
// folders written there, and the names kept by its qlay.dir records.
struct FolderNames {
    std::set<std::u32string> files;
    std::set<std::u32string> records;
};

struct Item {
    bool directory = false;
    std::string qlPath;  // UTF-8, for messages
    std::string pcPath;
    QdosHeader header;
    std::size_t folder = 0;  // index of the item's own PC folder (directories) in the folder list
    std::size_t parent = 0;  // index of the PC folder it is written into
};

class Planner {
public:
    Planner(const ExtractOptions& options, std::string top, Charset charset) : options_(options), charset_(charset) {
        folders_.push_back(withSeparator(std::move(top)));
        names_.emplace_back();
        reserveQLayDir(0);
    }

    // The unique PC name of an entry in folder f; records it as taken.
    std::string take(std::size_t f, const QdosHeader& entry) {
        const std::string base = SafePcName(EntryName(entry), charset_);
        const bool directory = IsDirectoryEntry(entry);
        FolderNames& taken = names_[f];
        for (unsigned k = 1;; ++k) {
            const std::string candidate = k == 1 ? base : withSuffix(base, k);
            const std::vector<std::string> outputs = outputNames(candidate, entry, directory);
            bool clash = false;
            for (const std::string& name : outputs) clash = clash || taken.files.count(FoldedName(name)) > 0;
            const bool recorded = !directory && options_.ExportQLay;
            const std::u32string recordKey = FoldedName(std::string_view(candidate).substr(0, QdosHeader::kNameField));
            if (recorded && taken.records.count(recordKey) > 0) clash = true;
            if (clash) continue;
            for (const std::string& name : outputs) taken.files.insert(FoldedName(name));
            if (recorded) taken.records.insert(recordKey);
            return candidate;
        }
    }

    std::size_t addFolder(const std::string& pcPath) {
        folders_.push_back(withSeparator(pcPath));
        names_.emplace_back();
        reserveQLayDir(folders_.size() - 1);
        return folders_.size() - 1;
    }

    const std::string& folder(std::size_t f) const { return folders_[f]; }

private:
    void reserveQLayDir(std::size_t f) {
        if (options_.ExportQLay) names_[f].files.insert(FoldedName(kQLayDirName));
    }

    std::string withSuffix(const std::string& base, unsigned k) const {
        const std::string suffix = "~" + std::to_string(k);
        // With qlay.dir records, the suffix has to land inside the 36 bytes
        // a record keeps.
        if (options_.ExportQLay && base.size() + suffix.size() > QdosHeader::kNameField) {
            return utf8Prefix(base, QdosHeader::kNameField - suffix.size()) + suffix;
        }
        return base + suffix;
    }

    std::vector<std::string> outputNames(const std::string& name, const QdosHeader& entry, bool directory) const {
        if (directory) return {name};
        const ExportPlan plan = PlanExport(options_, name, entry);
        std::vector<std::string> out;
        if (plan.bareFile) out.push_back(name);
        if (plan.qemulFile) out.push_back(plan.qemulName);
        return out;
    }

    const ExtractOptions& options_;
    Charset charset_;
    std::vector<std::string> folders_;
    std::vector<FolderNames> names_;
};

}  // namespace

std::string SafePcName(std::string_view qlName, Charset charset) {
    std::string name = decodeText(qlName, charset);
    for (char& c : name) {
        if (isUnsafe(static_cast<unsigned char>(c))) c = '_';
    }
    if (name.empty() || name == ".") return "_";
    if (name == "..") return "__";
    return name;
}

TreeExportSummary ExportTree(TQlwaMap& map, TQlwaDirectory& dir, ExtractOptions& options, const std::string& folder,
                             const TreeExportCallbacks& callbacks, Charset charset) {
    options.CheckOptions();
    TreeExportSummary summary;
    auto report = [&](const std::string& path, const std::string& message) {
        ++summary.errors;
        if (callbacks.onError) callbacks.onError(path, message);
    };

    // First the plan: every entry with its PC path, so the names are settled
    // and the number of files is known before anything is written.
    Planner planner(options, folder, charset);
    std::vector<Item> items;
    std::vector<std::size_t> folderAtDepth{0};
    WalkOptions walk;
    walk.recursive = true;
    walk.onDirectoryError = [&](const TreeEntry& d, const std::exception& error) {
        report(decodeText(d.path, charset), error.what());
    };
    std::size_t total = 0;
    std::uint64_t totalBytes = 0;
    auto plan = [&](const TreeEntry& t) {
        folderAtDepth.resize(static_cast<std::size_t>(t.depth) + 1);
        Item item;
        item.directory = IsDirectoryEntry(t.header);
        item.qlPath = decodeText(t.path, charset);
        item.header = t.header;
        item.parent = folderAtDepth.back();
        item.pcPath = planner.folder(item.parent) + planner.take(item.parent, t.header);
        if (item.directory) {
            item.folder = planner.addFolder(item.pcPath);
            folderAtDepth.push_back(item.folder);
        } else {
            ++total;
            totalBytes += dataBytes(t.header);
        }
        items.push_back(std::move(item));
    };
    try {
        WalkTree(map, dir, "", walk, plan);
    } catch (const QlwaError& error) {
        // The starting directory itself could not be read to its end: what
        // was listed before is still extracted.
        report(".", error.what());
    }

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) RaiseFileError(13, folder);

    // Folders that could not be made: nothing is written below them.
    std::vector<bool> failed(items.size() + 1, false);
    // Each folder's qlay.dir is read once and closed after the folder's last
    // file.
    QLayDirectories qlayDirectories;
    std::vector<std::size_t> lastFile(items.size() + 1, items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (!items[k].directory) lastFile[items[k].parent] = k;
    }
    std::size_t done = 0;
    std::uint64_t doneBytes = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const Item& item = items[k];
        if (failed[item.parent]) {
            if (item.directory) failed[item.folder] = true;
            continue;
        }
        if (item.directory) {
            if (isSymlink(item.pcPath)) {
                failed[item.folder] = true;
                report(item.qlPath, "not written through a symbolic link: " + item.pcPath);
                continue;
            }
            fs::create_directory(item.pcPath, ec);
            if (!fs::is_directory(item.pcPath, ec)) {
                failed[item.folder] = true;
                report(item.qlPath, CurrentMessage(13) + ": " + item.pcPath);
                continue;
            }
            ++summary.folders;
            continue;
        }

        ++done;
        try {
            const ExportPlan plan = PlanExport(options, item.pcPath, item.header);
            for (const std::string* path : {&item.pcPath, &plan.qemulName, &plan.qlayDirectory}) {
                if (!path->empty() && isSymlink(*path)) {
                    throw QlwaError("not written through a symbolic link: " + *path);
                }
            }
            std::vector<std::uint8_t> data;
            // A file of length 64 holds no data: its chain is not read (some
            // tools give such files no cluster at all).
            if (item.header.length() != 64) data = OpenEntry(map, item.header)->ReadAll();
            ExportFile(options, item.pcPath, item.header, data.data(), &qlayDirectories);
            ++summary.files;
            summary.bytes += item.header.length() - 64;
        } catch (const std::exception& error) {
            report(item.qlPath, error.what());
        }
        if (lastFile[item.parent] == k) qlayDirectories.Close(SplitTargetPath(item.pcPath).folder);
        doneBytes += dataBytes(item.header);
        if (callbacks.progress && !callbacks.progress({done, total, doneBytes, totalBytes, item.qlPath})) {
            summary.cancelled = true;
            break;
        }
    }
    return summary;
}

}  // namespace ondrel

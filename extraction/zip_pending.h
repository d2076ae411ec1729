// Temporary stand-ins for the streaming reader, the tree planner and the
// safe output file until they land; removed then.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "container/charset.h"
#include "container/container.h"
#include "container/directory.h"
#include "container/qlwa_map.h"
#include "extraction/export_file.h"
#include "extraction/options.h"
#include "extraction/tree_export.h"

namespace ondrel {

inline constexpr std::size_t kStreamChunk = std::size_t{1} << 20;

class EntryData {
public:
    EntryData(TQlwaMap& map, const QdosHeader& entry) : map_(map), entry_(entry) {}
    std::uint64_t Size() const { return entry_.length() > 64 ? entry_.length() - 64 : 0; }
    std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) {
        if (Size() == 0) return 0;
        if (!loaded_) {
            all_ = OpenEntry(map_, entry_)->ReadAll();
            loaded_ = true;
        }
        if (offset >= Size()) return 0;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, Size() - offset));
        std::memcpy(out, all_.data() + offset, count);
        return count;
    }

private:
    TQlwaMap& map_;
    QdosHeader entry_;
    bool loaded_ = false;
    std::vector<std::uint8_t> all_;
};

class FolderNamer {
public:
    FolderNamer(const ExtractOptions&, Charset charset) : charset_(charset) {}
    std::string Take(const QdosHeader& entry) { return SafePcName(EntryName(entry), charset_); }

private:
    Charset charset_;
};

struct PlannedItem {
    bool directory;
    std::string qlPath;
    std::string pcPath;
    QdosHeader header;
    std::size_t parent;
};

inline std::vector<PlannedItem> PlanTree(TQlwaMap& map, TQlwaDirectory& dir, const ExtractOptions&, Charset charset,
                                         const std::function<void(const std::string&, const std::string&)>& onError) {
    std::vector<PlannedItem> items;
    std::vector<std::size_t> at{0};
    WalkOptions walk;
    walk.recursive = true;
    walk.onDirectoryError = [&](const TreeEntry& d, const std::exception& e) { onError(decodeText(d.path, charset), e.what()); };
    WalkTree(map, dir, "", walk, [&](const TreeEntry& t) {
        at.resize(static_cast<std::size_t>(t.depth) + 1);
        PlannedItem item{IsDirectoryEntry(t.header), decodeText(t.path, charset), "", t.header, at.back()};
        const std::string name = SafePcName(EntryName(t.header), charset);
        item.pcPath = item.parent == 0 ? name : items[item.parent - 1].pcPath + "/" + name;
        items.push_back(item);
        if (item.directory) at.push_back(items.size());
    });
    return items;
}

class OutputFile {
public:
    explicit OutputFile(std::string path) : path_(std::move(path)), temp_(path_ + ".tmp") {
        file_ = std::fopen(temp_.c_str(), "wb");
        if (!file_) RaiseFileError(13, path_);
    }
    ~OutputFile() {
        if (file_) {
            std::fclose(file_);
            std::remove(temp_.c_str());
        }
    }
    void Write(const std::uint8_t* p, std::size_t n) {
        if (std::fwrite(p, 1, n, file_) != n) RaiseFileError(14, path_);
    }
    void Commit() {
        std::fclose(file_);
        file_ = nullptr;
        std::rename(temp_.c_str(), path_.c_str());
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string temp_;
    std::FILE* file_ = nullptr;
};

}  // namespace ondrel

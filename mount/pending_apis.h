// Stand-ins for FolderNamer and EntryData until they land; removed then.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "container/container.h"
#include "container/charset.h"
#include "container/directory.h"
#include "extraction/export_file.h"
#include "extraction/options.h"
#include "extraction/qlay_directory.h"
#include "extraction/tree_export.h"

namespace ondrel {

using DataSink = std::function<void(const std::uint8_t* data, std::size_t size)>;
inline constexpr std::size_t kStreamChunk = std::size_t{1} << 20;

class EntryData {
public:
    EntryData(TQlwaMap& map, const QdosHeader& entry)
        : file_(OpenEntry(map, entry)), size_(entry.length() > 64 ? entry.length() - 64 : 0) {}
    std::uint64_t Size() const { return size_; }
    std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) {
        if (offset >= size_) return 0;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
        const std::uint32_t S = file_->Map().ClusterSize();
        std::size_t done = 0;
        while (done < n) {
            const std::uint64_t at = offset + done + 64;
            const auto p = static_cast<std::uint16_t>(at / S);
            const ClusterBuffer& c = file_->ClusterData(p);
            const std::size_t k = std::min<std::size_t>(n - done, S - at % S);
            std::memcpy(out + done, c.data() + at % S, k);
            file_->ReleaseCluster(p);
            done += k;
        }
        return n;
    }

private:
    std::unique_ptr<TQlwaCachedFile> file_;
    std::uint64_t size_;
};

class FolderNamer {
public:
    FolderNamer(const ExtractOptions& options, Charset charset) : options_(options), charset_(charset) {
        if (options_.ExportQLay) files_.insert(FoldedName(kQLayDirName));
    }
    std::string Take(const QdosHeader& entry) {
        const std::string base = SafePcName(EntryName(entry), charset_);
        const bool directory = IsDirectoryEntry(entry);
        for (unsigned k = 1;; ++k) {
            std::string candidate = base;
            if (k > 1) {
                const std::string suffix = "~" + std::to_string(k);
                if (options_.ExportQLay && base.size() + suffix.size() > QdosHeader::kNameField) {
                    candidate = base.substr(0, QdosHeader::kNameField - suffix.size());
                }
                candidate += suffix;
            }
            std::vector<std::string> outputs;
            if (directory) {
                outputs.push_back(candidate);
            } else {
                const ExportPlan plan = PlanExport(options_, candidate, entry);
                if (plan.bareFile) outputs.push_back(candidate);
                if (plan.qemulFile) outputs.push_back(plan.qemulName);
            }
            bool clash = false;
            for (const auto& o : outputs) clash = clash || files_.count(FoldedName(o)) > 0;
            const bool recorded = !directory && options_.ExportQLay;
            const auto key = FoldedName(std::string_view(candidate).substr(0, QdosHeader::kNameField));
            if (recorded && records_.count(key) > 0) clash = true;
            if (clash) continue;
            for (const auto& o : outputs) files_.insert(FoldedName(o));
            if (recorded) records_.insert(key);
            return candidate;
        }
    }

private:
    ExtractOptions options_;
    Charset charset_;
    std::set<std::u32string> files_;
    std::set<std::u32string> records_;
};

}  // namespace ondrel

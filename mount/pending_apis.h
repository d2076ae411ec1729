// A stand-in for FolderNamer until it lands; removed then.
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

// Gives the entries of one folder PC names whose folded forms do not collide. Take tries the
// entry's base name, then the base with ~2, ~3 and so on, until nothing written under that
// candidate is already in files_. Each name given is remembered, so the result depends on the
// order of calls.
class FolderNamer {
public:
    FolderNamer(const ExtractOptions& options, Charset charset) : options_(options), charset_(charset) {
        // Taken before any entry, so an output that folds to the same name moves on to ~2.
        if (options_.ExportQLay) files_.insert(FoldedName(kQLayDirName));
    }
    std::string Take(const QdosHeader& entry) {
        const std::string base = SafePcName(EntryName(entry), charset_);
        const bool directory = IsDirectoryEntry(entry);
        for (unsigned k = 1;; ++k) {
            std::string candidate = base;
            if (k > 1) {
                const std::string suffix = "~" + std::to_string(k);
                // The suffix displaces the end of a long base: were it to fall outside the name
                // field, candidates would share one record key and the loop might never end.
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
                // One entry can yield two files; both names must be free before either is taken.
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

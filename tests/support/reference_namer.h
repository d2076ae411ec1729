// The duplicate rule of the tree extraction written the plain way: try the
// bare name, then "~2", "~3", ... one after another until nothing clashes.
// Quadratic, and so only for small cases: the tests and the fuzz target
// compare FolderNamer's names with it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "container/charset.h"
#include "extraction/export_file.h"
#include "extraction/options.h"
#include "extraction/pc_names.h"
#include "extraction/qlay_directory.h"

namespace ondrel::test {

// Gives each entry the first candidate whose outputs are all still unclaimed, and claims them
// before returning it. Take() works out what a candidate would create, tests that against files_
// and records_, and moves to the next number on a clash. Both sets grow with each call, so the
// order of calls decides who keeps the bare name.
class ReferenceNamer {
public:
    ReferenceNamer(const ExtractOptions& options, Charset charset) : options_(options), charset_(charset) {
        // Claimed up front, so an entry that would produce this name gets a suffix instead.
        if (options_.ExportQLay) files_.insert(FoldedName(kQLayDirName));
    }

    std::string Take(const QdosHeader& entry) {
        const std::string base = SafePcName(EntryName(entry), charset_);
        const bool directory = IsDirectoryEntry(entry);
        const bool recorded = !directory && options_.ExportQLay;
        for (unsigned k = 1;; ++k) {
            std::string candidate = base;
            if (k > 1) {
                const std::string suffix = "~" + std::to_string(k);
                // The cut starts from base each round because the suffix grows: "~9" leaves
                // kNameField - 2 bytes, "~10" one fewer.
                if (options_.ExportQLay && base.size() + suffix.size() > QdosHeader::kNameField) {
                    candidate = std::string(Utf8Prefix(base, QdosHeader::kNameField - suffix.size()));
                }
                candidate += suffix;
            }
            std::vector<std::string> outputs;
            if (directory) {
                outputs.push_back(FoldedName(candidate));
            } else {
                // One file can yield two outputs, and a clash on either rejects the candidate.
                const ExportPlan plan = PlanExport(options_, candidate, entry);
                if (plan.bareFile) outputs.push_back(FoldedName(candidate));
                if (plan.qemulFile) outputs.push_back(FoldedName(plan.qemulName));
            }
            // Checked apart from files_; directories neither test nor claim a record.
            const std::string record = FoldedName(QLayRecordName(candidate));
            bool clash = recorded && records_.count(record) > 0;
            for (const auto& name : outputs) clash = clash || files_.count(name) > 0;
            if (clash) continue;
            files_.insert(outputs.begin(), outputs.end());
            if (recorded) records_.insert(record);
            return candidate;
        }
    }

private:
    ExtractOptions options_;
    Charset charset_;
    std::set<std::string> files_;
    std::set<std::string> records_;
};

}  // namespace ondrel::test

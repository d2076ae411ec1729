#include "extraction/tree_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "browser/messages.h"
#include "container/bilingual.h"
#include "container/charset.h"
#include "container/container.h"
#include "container/entry_data.h"
#include "container/error.h"
#include "container/ql_time.h"
#include "extraction/export_file.h"
#include "extraction/output_file.h"
#include "extraction/qlay_directory.h"
#include "extraction/tree_plan.h"
#include "extraction/tree_totals.h"

namespace ondrel {

namespace {

// A QL date as a file's modification time: unset for 0 ("no date").
std::int64_t modifiedTime(std::uint32_t qlDate) { return qlDate == 0 ? WriteRules::kNoTime : QlDateToUnix(qlDate); }

// Whether something (a file, a link, a folder...) has name in folder.
bool existsIn(const OutputFolder& folder, const std::string& name) {
    struct stat st {};
    return !name.empty() && ::fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

std::unordered_map<std::size_t, std::size_t> SharedDataFiles(const TreePlan& plan) {
    const std::vector<PlannedItem>& items = plan.Items();
    auto hasData = [&](std::size_t i) { return !items[i].directory && DataBytes(items[i].header) > 0; };
    std::unordered_map<std::size_t, std::size_t> shared;
    std::uint64_t largest = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (hasData(i)) largest = std::max(largest, DataStart(items[i].Entry()));
    }
    if (largest < (std::uint64_t{1} << 24)) {
        // Small starts (clusters, file numbers): one bit each for "met" and
        // "met twice", then the first file of each start met twice.
        std::vector<bool> met(largest + 1), twice(largest + 1);
        bool any = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!hasData(i)) continue;
            const std::uint64_t start = DataStart(items[i].Entry());
            if (met[start]) any = twice[start] = true;
            met[start] = true;
        }
        if (!any) return shared;
        std::unordered_map<std::uint64_t, std::size_t> first;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!hasData(i) || !twice[DataStart(items[i].Entry())]) continue;
            const auto [at, added] = first.emplace(DataStart(items[i].Entry()), i);
            if (!added) shared.emplace(i, at->second);
        }
        return shared;
    }
    // Sorted by start, then by index: the first of each run of equal starts
    // is the file written first.
    std::vector<std::pair<std::uint64_t, std::size_t>> starts;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (hasData(i)) starts.emplace_back(DataStart(items[i].Entry()), i);
    }
    std::sort(starts.begin(), starts.end());
    for (std::size_t k = 1; k < starts.size(); ++k) {
        if (starts[k].first != starts[k - 1].first) continue;
        const auto first = shared.find(starts[k - 1].second);
        shared.emplace(starts[k].second, first == shared.end() ? starts[k - 1].second : first->second);
    }
    return shared;
}

std::string SharedDataRefusal(const std::string& otherQlPath) {
    return Format(CurrentLanguage,
                  {"ses données sont celles de {}, qui n'est écrit qu'une fois",
                   "its data are those of {}, which is written once"},
                  otherQlPath);
}

TreeExportSummary ExportTree(Medium& medium, const MediumEntry& dir, ExtractOptions& options, const std::string& folder,
                             const TreeExportCallbacks& callbacks, Charset charset) {
    options.CheckOptions();
    TreeExportSummary summary;
    auto report = [&](const std::string& path, const std::string& message) {
        ++summary.errors;
        if (callbacks.onError) callbacks.onError(path, message);
    };
    // The directories the plan could not list, by path: one that then also
    // fails to be made is not named twice.
    std::set<std::string> unlistedReported;

    // First the plan: every entry with its PC name, so the names are settled
    // and the number of files is known before anything is written.
    const TreePlan plan =
        PlanTree(medium, dir, options, charset, [&](const std::string& path, const std::string& message) {
            unlistedReported.insert(path);
            report(path, message);
        });
    const std::vector<PlannedItem>& items = plan.Items();
    TreeTotals totals(plan, callbacks, summary);
    const std::unordered_map<std::size_t, std::size_t> shared = SharedDataFiles(plan);

    // The folders from the top down to the one being written, each open by
    // its descriptor: the item it stands for (index + 1, 0 for the top).
    struct OpenFolder {
        std::size_t item;
        OutputFolder folder;
    };
    std::vector<OpenFolder> open;
    open.push_back({0, OutputFolder::Open(folder, true)});
    // Each folder's qlay.dir is read once, and written once, when the walk
    // leaves the folder (item, index + 1). Once the disk is full (full) no
    // more is said.
    bool full = false;
    QLayDirectories qlayDirectories(true);
    auto closeRecords = [&](std::size_t item, const OutputFolder& done) {
        try {
            qlayDirectories.Close(done.Path());
        } catch (const NoSpaceError& error) {
            if (!full) report(item == 0 ? "." : plan.QlPath(item - 1), error.what());
            full = true;
        } catch (const std::exception& error) {
            if (!full) report(item == 0 ? "." : plan.QlPath(item - 1), error.what());
        }
    };
    // A folder is done once the walk leaves it: its time is set (its files
    // having changed it), and a folder of a directory that could not be
    // listed goes again when nothing landed in it.
    auto leave = [&]() {
        const std::size_t item = open.back().item;
        closeRecords(item, open.back().folder);
        const PlannedItem& directory = items[item - 1];
        const std::int64_t modified = modifiedTime(directory.header.updateDate());
        if (modified != WriteRules::kNoTime) open.back().folder.SetModified(modified);
        open.pop_back();
        if (directory.unlisted) {
            const std::string name(plan.PcName(item - 1));
            if (::unlinkat(open.back().folder.Fd(), name.c_str(), AT_REMOVEDIR) == 0) --summary.folders;
        }
    };

    // Folders that could not be made (by index + 1): nothing is written below them.
    std::vector<bool> failed(items.size() + 1, false);
    WriteRules rules;
    rules.replace = !callbacks.keepExisting;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PlannedItem& item = items[i];
        if (failed[item.parent]) {
            if (item.directory) failed[i + 1] = true;
            continue;
        }
        while (open.back().item != item.parent) leave();
        if (full) break;
        const OutputFolder& here = open.back().folder;
        if (item.directory) {
            try {
                open.push_back({i + 1, here.Sub(plan.PcName(i))});
                ++summary.folders;
            } catch (const NoSpaceError& error) {
                report(plan.QlPath(i), error.what());
                full = true;
                break;
            } catch (const std::exception& error) {
                failed[i + 1] = true;
                const std::string path = plan.QlPath(i);
                if (!item.unlisted || unlistedReported.count(path) == 0) report(path, error.what());
            }
            continue;
        }

        std::uint64_t written = 0;  // a file that failed left nothing written
        try {
            if (const auto other = shared.find(i); other != shared.end()) {
                throw QlwaError(SharedDataRefusal(plan.QlPath(other->second)));
            }
            const std::string name(plan.PcName(i));
            if (options.ExportQLay) {
                // The folder's qlay.dir is checked once, when first opened;
                // a file whose record it cannot keep is not written at all,
                // so it counts once, as an error.
                QLayDirectory& records = qlayDirectories.Open(here);
                if (!records.IsUsable()) RaiseFileError(records.Refusal(), records.Path());
                // (Only a qlay.dir of 159 records or more can lack room.)
                if (records.RecordCount() >= kMaxQLayRecords && records.FindName(name).index >= kMaxQLayRecords) {
                    RaiseFileError(Msg::QLayDirectoryFull, records.Path());
                }
            }
            // Only asked when a name exists: a new file costs no more look.
            if (callbacks.onExisting) {
                const ExportPlan names = PlanExport(options, name, item.header);
                const bool taken =
                    (names.bareFile && existsIn(here, name)) || (names.qemulFile && existsIn(here, names.qemulName));
                const ExistingAnswer answer = taken ? callbacks.onExisting(here.PathOf(name)) : ExistingAnswer::Replace;
                if (answer == ExistingAnswer::Cancel) {
                    summary.cancelled = true;
                    break;
                }
                if (answer == ExistingAnswer::Skip) {
                    ++summary.skipped;
                    totals.Handled(0);
                    if (!totals.Tell(plan.QlPath(i))) break;
                    continue;
                }
            }
            // A file of length 64 holds no data: its chain is not read (some
            // tools give such files no cluster at all).
            EntryData data(medium, item.Entry());
            rules.modified = modifiedTime(item.header.updateDate());
            ExportFile(options, here, name, item.header, data, &qlayDirectories, rules);
            ++summary.files;
            summary.bytes += data.Size();
            written = data.Size();
        } catch (const NoSpaceError& error) {
            report(plan.QlPath(i), error.what());
            full = true;
        } catch (const std::exception& error) {
            report(plan.QlPath(i), error.what());
        }
        totals.Handled(written);
        if (!totals.Tell(plan.QlPath(i)) || full) break;
    }
    while (open.size() > 1) leave();
    closeRecords(0, open.back().folder);
    return summary;
}

}  // namespace ondrel

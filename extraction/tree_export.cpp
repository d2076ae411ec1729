#include "extraction/tree_export.h"

#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "browser/messages.h"
#include "container/charset.h"
#include "container/container.h"
#include "container/entry_data.h"
#include "container/error.h"
#include "extraction/export_file.h"
#include "extraction/qlay_directory.h"
#include "extraction/tree_plan.h"
#include "extraction/tree_totals.h"

namespace ondrel {

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::string withSeparator(std::string folder) {
    if (folder.empty() || !IsFolderSeparator(folder.back())) folder.push_back(kSeparator);
    return folder;
}

// A planned path as a path on this PC.
std::string nativePath(std::string path) {
    if (kSeparator != '/') {
        for (char& c : path) {
            if (c == '/') c = kSeparator;
        }
    }
    return path;
}

bool isSymlink(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::symlink;
}

}  // namespace

TreeExportSummary ExportTree(Medium& medium, const MediumEntry& dir, ExtractOptions& options, const std::string& folder,
                             const TreeExportCallbacks& callbacks, Charset charset) {
    options.CheckOptions();
    TreeExportSummary summary;
    // One report per node: a directory that both failed to list and failed
    // to be written is named once.
    std::set<std::string> reported;
    auto report = [&](const std::string& path, const std::string& message) {
        if (!reported.insert(path).second) return;
        ++summary.errors;
        if (callbacks.onError) callbacks.onError(path, message);
    };

    // First the plan: every entry with its PC name, so the names are settled
    // and the number of files is known before anything is written.
    const TreePlan plan = PlanTree(medium, dir, options, charset, report);
    const std::vector<PlannedItem>& items = plan.Items();
    const std::string top = withSeparator(folder);
    auto pcPath = [&](std::size_t i) { return top + nativePath(plan.PcPath(i)); };
    TreeTotals totals(plan, callbacks, summary);

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) RaiseFileError(Msg::UnableToWrite, folder);

    // Folders that could not be made (by index + 1): nothing is written below them.
    std::vector<bool> failed(items.size() + 1, false);
    // Each folder's qlay.dir is read once and closed after the folder's last
    // file.
    QLayDirectories qlayDirectories;
    std::vector<std::size_t> lastFile(items.size() + 1, items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (!items[k].directory) lastFile[items[k].parent] = k;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PlannedItem& item = items[i];
        if (failed[item.parent]) {
            if (item.directory) failed[i + 1] = true;
            continue;
        }
        const std::string path = pcPath(i);
        if (item.directory) {
            if (isSymlink(path)) {
                failed[i + 1] = true;
                report(plan.QlPath(i), "not written through a symbolic link: " + path);
                continue;
            }
            fs::create_directory(path, ec);
            if (!fs::is_directory(path, ec)) {
                failed[i + 1] = true;
                report(plan.QlPath(i), CurrentMessageWith(Msg::UnableToWrite, path));
                continue;
            }
            ++summary.folders;
            continue;
        }

        std::uint64_t written = 0;  // a file that failed left nothing written
        try {
            const ExportPlan exportPlan = PlanExport(options, path, item.header);
            for (const std::string* p : {&path, &exportPlan.qemulName, &exportPlan.qlayDirectory}) {
                if (!p->empty() && isSymlink(*p)) {
                    throw QlwaError("not written through a symbolic link: " + *p);
                }
            }
            // A file of length 64 holds no data: its chain is not read (some
            // tools give such files no cluster at all).
            EntryData data(medium, item.Entry());
            ExportFile(options, path, item.header, data, &qlayDirectories);
            ++summary.files;
            summary.bytes += data.Size();
            written = data.Size();
        } catch (const std::exception& error) {
            report(plan.QlPath(i), error.what());
        }
        if (lastFile[item.parent] == i) qlayDirectories.Close(SplitTargetPath(path).folder);
        totals.Handled(written);
        if (!totals.Tell(plan.QlPath(i))) break;
    }
    // A folder made for a directory that could not be listed goes again
    // when nothing landed in it.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].unlisted) continue;
        const std::string path = pcPath(i);
        if (fs::is_empty(path, ec) && fs::remove(path, ec)) --summary.folders;
    }
    return summary;
}

}  // namespace ondrel

/*
 * Writes one QL file to the PC as a bare data file, a Q-emuLator file, a qlay.dir record or a
 * combination of these. The overloads that take raw bytes or an EntryData wrap them in a DataFeed,
 * and those that take a path open its folder, so every export ends in the DataFeed and
 * OutputFolder overload. That one turns the options into an ExportPlan, passes each block of the
 * feed to the open outputs, commits them and only then records the file in the qlay.dir.
 */
#include "extraction/export_file.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>

#include "browser/messages.h"
#include "container/bilingual.h"
#include "container/error.h"
#include "container/posix_io.h"
#include "extraction/output_file.h"
#include "extraction/qemul_header.h"
#include "extraction/qlay_directory.h"

namespace ondrel {

bool IsFolderSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

TargetParts SplitTargetPath(const std::string& targetPath) {
    // i is one past the character examined, so the separator stays with the folder: "out/a/b"
    // gives "out/a/" and "b", and "out/" gives "out/" and an empty name.
    for (std::size_t i = targetPath.size(); i > 0; --i) {
        if (IsFolderSeparator(targetPath[i - 1])) return {targetPath.substr(0, i), targetPath.substr(i)};
    }
    return {std::string(), targetPath};
}

ExportPlan PlanExport(const ExtractOptions& options, const std::string& targetPath, const QdosHeader& header) {
    ExportPlan plan;
    plan.bareFile = options.ExportSimple;
    if (options.ExportQEmul) {
        plan.qemulHeader = NeedsQEmulHeader(header);
        // Without a header the Q-emuLator file is the bare file again.
        plan.qemulFile = plan.qemulHeader || !options.ExportSimple;
        if (plan.qemulFile) {
            // With the extension "abc", "out/game" becomes "out/game.abc". A file without a header
            // keeps the target path, which is the bare file's name too; it is planned only when no
            // bare file is, so the two never share a name.
            plan.qemulName = plan.qemulHeader ? targetPath + "." + options.QEmulExtension() : targetPath;
        }
    }
    if (options.ExportQLay) {
        const TargetParts parts = SplitTargetPath(targetPath);
        plan.qlayRecord = true;
        plan.qlayDirectory = parts.folder + kQLayDirName;
        plan.recordName = parts.name;
    }
    return plan;
}

void RaiseFileError(Msg m, const std::string& fileName) { throw QlwaError(CurrentMessageWith(m, fileName)); }

void RaiseFileError(Msg m, const std::string& fileName, int systemError) {
    std::string reason = SystemErrorText(systemError, CurrentLanguage);
    if (systemError == ENOENT) {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
        // ENOENT does not tell a missing file from a missing folder, so the folder is looked up.
        // The error_code form returns false instead of throwing, which keeps the QlwaError below
        // the one raised.
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
            reason = Format(CurrentLanguage, {"le dossier {} n'existe pas", "the folder {} does not exist"},
                            folder.string());
        }
    }
    throw QlwaError(CurrentMessageWith(m, fileName), reason);
}

void ExportFile(ExtractOptions& options, const std::string& targetPath, const QdosHeader& header,
                const std::uint8_t* data, QLayDirectories* directories) {
    ExportFile(
        options, targetPath, header,
        [&](const DataSink& sink) { StreamBytes(data, static_cast<std::size_t>(DataBytes(header)), sink); },
        directories);
}

void ExportFile(ExtractOptions& options, const std::string& targetPath, const QdosHeader& header, EntryData& data,
                QLayDirectories* directories) {
    // Runs before the options are checked or an output is opened; streaming would meet the damage
    // only with the outputs already open.
    data.Check();
    ExportFile(
        options, targetPath, header, [&](const DataSink& sink) { data.Stream(sink); }, directories);
}

void ExportFile(ExtractOptions& options, const std::string& targetPath, const QdosHeader& header, const DataFeed& feed,
                QLayDirectories* directories) {
    // Checked here as well as in the overload called below, so that invalid options are reported
    // before a folder that cannot be opened.
    options.CheckOptions();
    const TargetParts parts = SplitTargetPath(targetPath);
    std::optional<OutputFolder> folder;
    try {
        folder.emplace(OutputFolder::Open(parts.folder, false));
    } catch (const QlwaError& error) {
        // Only the reason is kept from the folder's error; the message names the whole target
        // path, as for a failed write.
        throw QlwaError(CurrentMessageWith(Msg::UnableToWrite, targetPath), error.reason());
    }
    WriteRules rules;
    rules.refuseSpecial = false;
    ExportFile(options, *folder, parts.name, header, feed, directories, rules);
}

void ExportFile(ExtractOptions& options, const OutputFolder& folder, const std::string& name, const QdosHeader& header,
                EntryData& data, QLayDirectories* directories, const WriteRules& rules) {
    data.Check();
    ExportFile(
        options, folder, name, header, [&](const DataSink& sink) { data.Stream(sink); }, directories, rules);
}

void ExportFile(ExtractOptions& options, const OutputFolder& folder, const std::string& name, const QdosHeader& header,
                const DataFeed& feed, QLayDirectories* directories, const WriteRules& rules) {
    options.CheckOptions();
    // Planned on the name alone: every output lies in the folder.
    const ExportPlan plan = PlanExport(options, name, header);

    // Both data files take the data as they come. The bare file's errors end
    // the export at once; the Q-emuLator file's wait until the bare file is
    // complete, since it is the second file written.
    std::optional<OutputFile> bare;
    std::optional<OutputFile> qemul;
    std::exception_ptr qemulError;
    auto toQEmul = [&](const std::uint8_t* bytes, std::size_t n) {
        // Blocks are dropped once the Q-emuLator file has failed, so the feed can run on for the
        // bare file.
        if (!qemul) return;
        try {
            qemul->Write(bytes, n);
        } catch (...) {
            qemulError = std::current_exception();
            qemul.reset();
        }
    };
    // Opened outside any try block: a failure here leaves before the Q-emuLator file is created.
    if (plan.bareFile) bare.emplace(folder, name, rules);
    if (plan.qemulFile) {
        try {
            qemul.emplace(folder, plan.qemulName, rules);
        } catch (...) {
            qemulError = std::current_exception();
        }
        // Written ahead of the feed so that the header comes first in the file; toQEmul ignores it
        // when the open failed.
        if (plan.qemulHeader) {
            const auto bytes = QEmulHeaderBytes(header);
            toQEmul(bytes.data(), bytes.size());
        }
    }
    // With no data file open, as for a qlay.dir record alone, the data are not read at all.
    if (bare || qemul) {
        feed([&](const std::uint8_t* bytes, std::size_t n) {
            if (bare) bare->Write(bytes, n);
            toQEmul(bytes, n);
        });
    }
    // The order matters: the bare file is completed before a stored Q-emuLator error is raised,
    // and a failed commit here leaves the Q-emuLator file uncommitted.
    if (bare) bare->Commit();
    if (qemulError) std::rethrow_exception(qemulError);
    if (qemul) qemul->Commit();

    if (plan.qlayRecord) {
        std::unique_ptr<QLayDirectory> own;
        if (directories == nullptr) own = std::make_unique<QLayDirectory>(folder);
        QLayDirectory& directory = own ? *own : directories->Open(folder);
        // The data files are already committed, so a refused qlay.dir leaves them in place.
        if (!directory.IsUsable()) RaiseFileError(directory.Refusal(), directory.Path());
        directory.Record(header, plan.recordName);
    }
}

}  // namespace ondrel

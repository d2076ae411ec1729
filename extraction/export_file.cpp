#include "extraction/export_file.h"

#include "browser/messages.h"
#include "container/error.h"
#include "extraction/output_file.h"
#include "extraction/qemul_header.h"
#include "extraction/qlay_directory.h"

namespace ondrel {

namespace {

std::size_t dataLength(const QdosHeader& header) {
    return header.length() < 64 ? 0 : header.length() - 64;
}

// Writes the (optional) Q-emuLator header and the data to name as a whole
// file: message 13 when it cannot be created, 14 when writing fails or name
// is a symbolic link; after a failure any earlier file of that name stays.
void writeOutput(const std::string& name, const QdosHeader* qemulHeader, const std::uint8_t* data, std::size_t n) {
    OutputFile out(name);
    if (qemulHeader != nullptr) {
        const auto bytes = QEmulHeaderBytes(*qemulHeader);
        out.Write(bytes.data(), bytes.size());
    }
    if (n > 0) out.Write(data, n);
    out.Commit();
}

}  // namespace

bool IsFolderSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

TargetParts SplitTargetPath(const std::string& targetPath) {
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

void RaiseFileError(std::uint8_t number, const std::string& fileName) {
    throw QlwaError(CurrentMessage(number) + ": " + fileName);
}

void ExportFile(ExtractOptions& options, const std::string& targetPath, const QdosHeader& header,
                const std::uint8_t* data, QLayDirectories* directories) {
    options.CheckOptions();
    const ExportPlan plan = PlanExport(options, targetPath, header);
    const std::size_t n = dataLength(header);

    if (plan.bareFile) writeOutput(targetPath, nullptr, data, n);
    if (plan.qemulFile) writeOutput(plan.qemulName, plan.qemulHeader ? &header : nullptr, data, n);
    if (plan.qlayRecord) {
        const TargetParts parts = SplitTargetPath(targetPath);
        std::unique_ptr<QLayDirectory> own;
        if (directories == nullptr) own = std::make_unique<QLayDirectory>(parts.folder);
        QLayDirectory& directory = own ? *own : directories->Open(parts.folder);
        if (!directory.IsUsable()) RaiseFileError(directory.Refusal(), directory.Path());
        directory.Record(header, parts.name);
    }
}

}  // namespace ondrel

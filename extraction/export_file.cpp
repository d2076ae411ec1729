#include "extraction/export_file.h"

#include <fstream>

#include "browser/messages.h"
#include "container/error.h"
#include "extraction/qemul_header.h"
#include "extraction/qlay_directory.h"

namespace ondrel {

namespace {

std::size_t dataLength(const QdosHeader& header) {
    return header.length() < 64 ? 0 : header.length() - 64;
}

// Writes the (optional) Q-emuLator header and the data to a file opened
// afresh under name; a file that cannot be opened is message 13, a write,
// flush or close that fails message 14.
void writeOutput(const std::string& name, const QdosHeader* qemulHeader, const std::uint8_t* data, std::size_t n) {
    std::ofstream out(name, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) RaiseFileError(13, name);
    if (qemulHeader != nullptr) WriteQEmulHeader(out, *qemulHeader);
    if (n > 0) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
    out.flush();
    if (!out) RaiseFileError(14, name);
    out.close();
    if (!out) RaiseFileError(14, name);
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

void WriteWholeFile(const std::string& path, std::string_view bytes) {
    writeOutput(path, nullptr, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void ExportFile(ExtractOptions& options, const std::string& targetPath, const QdosHeader& header,
                const std::uint8_t* data) {
    options.CheckOptions();
    const ExportPlan plan = PlanExport(options, targetPath, header);
    const std::size_t n = dataLength(header);

    if (plan.bareFile) writeOutput(targetPath, nullptr, data, n);
    if (plan.qemulFile) writeOutput(plan.qemulName, plan.qemulHeader ? &header : nullptr, data, n);
    if (plan.qlayRecord) {
        const TargetParts parts = SplitTargetPath(targetPath);
        QLayDirectory directory(parts.folder);
        if (!directory.IsUsable()) RaiseFileError(13, directory.Path());
        const std::int32_t i = directory.FindName(parts.name).index;
        if (i >= kMaxQLayRecords) RaiseFileError(35, directory.Path());
        directory.StoreEntry(i, header, parts.name);
    }
}

}  // namespace ondrel

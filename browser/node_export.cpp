#include "browser/node_export.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "browser/charset_choice.h"
#include "browser/error_context.h"
#include "browser/infoform.h"
#include "browser/mainform.h"
#include "browser/messages.h"
#include "browser/node_commands.h"
#include "browser/node_names.h"
#include "browser/prompts.h"
#include "browser/zip_extract.h"
#include "container/entry_data.h"
#include "extraction/export_file.h"
#include "extraction/folder_extract.h"
#include "extraction/tree_export.h"

namespace ondrel {

namespace {

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString fromLocal(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

using Progress = std::function<bool(const TreeExportProgress&)>;

// Runs an export into target under a progress box whose button stops it
// between two files, then shows the summary: in a message box, or in the
// information window when some entries could not be written.
void runUnderProgress(QWidget* parent, const QString& target, TreeOutput output, TFormInfo* info,
                      const std::function<FolderExtractResult(const Progress&)>& run) {
    const FolderExtractCaptions texts = FolderExtractTexts(CurrentLanguage, output);
    FolderExtractResult result;
    {
        const std::unique_ptr<ProgressBox> box =
            prompts().progress(parent, QString::fromStdString(texts.progress), QString::fromStdString(texts.cancel));
        box->update(0, 0, target);
        result = run(
            [&](const TreeExportProgress& p) { return box->update(p.done, p.total, QString::fromStdString(p.path)); });
    }

    const std::vector<std::string> lines = FolderExtractSummary(result, target.toStdString(), CurrentLanguage, output);
    if (result.errors.empty() || info == nullptr) {
        QStringList text;
        for (const std::string& line : lines) text << QString::fromStdString(line);
        prompts().message(parent, kApplicationTitle, text.join(QLatin1Char('\n')), MessageIcon::Information);
        return;
    }
    // The window's own caption comes back afterwards: the file report keeps
    // the caption it finds.
    const QString caption = info->windowTitle();
    info->ClearText();
    info->setCaption(texts.summary);
    for (const std::string& line : lines) info->AddRawLine(line);
    info->FitReport(true);
    prompts().runModal(*info);
    info->setWindowTitle(caption);
}

}  // namespace

void RunFolderExtraction(QWidget* parent, const TQlwaTreeViewNodeObject& node, ExtractOptions& options,
                         TFormInfo* info) {
    const FolderExtractCaptions texts = FolderExtractTexts(CurrentLanguage);
    const std::optional<QString> folder = prompts().chooseFolder(parent, QString::fromStdString(texts.chooseFolder));
    if (!folder) return;
    runUnderProgress(parent, *folder, TreeOutput::Folder, info, [&](const Progress& progress) {
        return ExtractNodeTree(node, options, localPath(*folder), progress, CurrentCharset);
    });
}

void RunZipExtraction(QWidget* parent, const TQlwaTreeViewNodeObject& node, const QString& caption, TFormInfo* info) {
    const std::optional<QString> archive =
        prompts().saveFile(parent, QString::fromStdString(ZipArchiveProposal(node, caption.toStdString())));
    if (!archive) return;
    runUnderProgress(parent, *archive, TreeOutput::Zip, info, [&](const Progress& progress) {
        return ZipNode(node, localPath(*archive), progress, CurrentCharset);
    });
}

DragExport::DragExport() = default;
DragExport::~DragExport() = default;

QString DragExport::folder() const { return dir_ ? dir_->path() : QString(); }

std::unique_ptr<QMimeData> DragExport::Build(const QList<QTreeWidgetItem*>& items, ExtractOptions& options) {
    dir_.reset();
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) RaiseFileError(Msg::UnableToWrite, localPath(dir->path()));

    QList<QUrl> urls;
    int files = 0;
    for (QTreeWidgetItem* item : items) {
        const TQlwaTreeViewNodeObject* object = NodeObjectOf(item);
        if (object == nullptr || object->kind != TQlwaTreeViewNodeObject::kFile) continue;
        const ErrorContextScope scope(NodeErrorContext(item));
        const QdosHeader header = CheckedFileHeader(*object);
        // Each file in a folder of its own, so that names never meet.
        const QString folder = QString("%1/%2").arg(dir->path()).arg(files++);
        if (!QDir().mkpath(folder)) RaiseFileError(Msg::UnableToWrite, localPath(folder));
        const std::string target = localPath(folder) + "/" + FolderNamer(options, CurrentCharset).Take(header);
        EntryData data(object->ContainerMedium(), {header, object->entry.ref});
        ExportFile(options, target, header, data);
        const ExportPlan plan = PlanExport(options, target, header);
        if (plan.bareFile) urls << QUrl::fromLocalFile(fromLocal(target));
        if (plan.qemulFile) urls << QUrl::fromLocalFile(fromLocal(plan.qemulName));
    }
    if (urls.isEmpty()) return nullptr;
    dir_ = std::move(dir);
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls(urls);
    return mime;
}

}  // namespace ondrel

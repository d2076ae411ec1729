/*
 * Writes nodes of the tree out to the PC: into a chosen folder, into a ZIP archive, or into a
 * temporary folder whose files a drag offers as URLs. The folder and ZIP commands ask for a target
 * and pass their export as a callback to runUnderProgress, which supplies progress, replace
 * questions and the closing summary. DragExport shows neither progress nor questions; it owns the
 * temporary folder and keeps the termination clean-up list in step with it. Build therefore clears
 * that list before it drops the previous folder, and fills it again once the new files exist.
 */
#include "browser/node_export.h"

#include <algorithm>
#include <filesystem>

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "browser/application.h"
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

// Gives the path in the bytes Qt uses for file names on this system, as the export code takes
// std::string paths; fromLocal is the way back.
std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString fromLocal(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

using Progress = std::function<bool(const TreeExportProgress&)>;

// The replace question of output over parent, asked through the prompts.
ReplacePolicy replacePolicy(QWidget* parent, TreeOutput output) {
    // Captures by value, as the question is asked later, during the run. CurrentLanguage is read
    // at that moment.
    return ReplacePolicy([parent, output](const std::string& pcPath) {
        const ReplaceTexts texts = ReplacePromptTexts(CurrentLanguage, pcPath, output);
        auto q = [](const std::string& text) { return QString::fromStdString(text); };
        const ReplaceChoice choice =
            prompts().askReplace(parent, {q(texts.caption), q(texts.question), q(texts.replace), q(texts.skip),
                                          q(texts.cancel), q(texts.applyToAll)});
        ReplacePolicy::Choice out;
        out.applyToAll = choice.applyToAll;
        switch (choice.button) {
            case ReplaceButton::Replace: out.answer = ExistingAnswer::Replace; break;
            case ReplaceButton::Skip: out.answer = ExistingAnswer::Skip; break;
            case ReplaceButton::Cancel: out.answer = ExistingAnswer::Cancel; break;
        }
        return out;
    });
}

// Runs an export into target under a progress box whose button stops it
// between two files, then shows the summary: in a message box, or in the
// information window when some entries could not be written. A run the
// replace question cancelled before anything was written, or that a
// termination signal ended, shows none.
void runUnderProgress(QWidget* parent, const QString& target, TreeOutput output, TFormInfo* info,
                      const std::function<FolderExtractResult(const Progress&, const ExistingPolicy&,
                                                              const std::function<bool()>&)>& run) {
    const FolderExtractCaptions texts = FolderExtractTexts(CurrentLanguage, output);
    FolderExtractResult result;
    // Declared outside the block below because Cancelled() is asked after the progress box is
    // gone.
    ReplacePolicy policy = replacePolicy(parent, output);
    {
        // The box lives only in this block, so it is destroyed before the summary or information
        // window opens.
        const std::unique_ptr<ProgressBox> box =
            prompts().progress(parent, QString::fromStdString(texts.progress), QString::fromStdString(texts.cancel));
        box->update(0, 0, target);
        // The callbacks refer to box and policy on this stack, so run must finish with them before
        // it returns. The policy is wrapped in a lambda rather than passed itself: a std::function
        // would hold a copy, and the Cancelled() asked below would not see an answer given to that
        // copy.
        result = run(
            [&](const TreeExportProgress& p) {
                box->setCounts(QString::fromStdString(ProgressCountsText(CurrentLanguage, p)));
                return box->update(p.done, p.total, QString::fromStdString(p.path));
            },
            [&](const std::string& pcPath) { return policy(pcPath); }, [&] { return box->keepGoing(); });
    }
    if (Terminating()) return;
    // A cancelled ZIP run shows no summary at all. A cancelled folder run still does if it handled
    // entries, since their files may already be in the folder.
    if (policy.Cancelled() && (output == TreeOutput::Zip || result.handled == 0)) return;
    if (output == TreeOutput::Zip && result.summary.skipped > 0) return;  // the archive stays as it was

    const std::string shownTarget = target.toStdString();
    const std::vector<std::string> lines = FolderExtractSummary(result, shownTarget, CurrentLanguage, output);
    // Without errors, or without an information window to use, a plain message box has to do.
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
    // The full report is added only when the summary groups errors, as the lines then don't list
    // each one.
    if (SummaryGroupsErrors(result)) {
        info->setFullReport(FolderExtractFullReport(result, shownTarget, CurrentLanguage, output));
    }
    info->FitReport(true);
    prompts().runModal(*info);
    info->setWindowTitle(caption);
}

}  // namespace

// Returns without a trace when the folder dialog is cancelled. The third callback, keepGoing, is
// left unnamed and unused here, whereas RunZipExtraction passes it on to ZipNode.
void RunFolderExtraction(QWidget* parent, const TQlwaTreeViewNodeObject& node, ExtractOptions& options,
                         TFormInfo* info) {
    const FolderExtractCaptions texts = FolderExtractTexts(CurrentLanguage);
    const std::optional<QString> folder = prompts().chooseFolder(parent, QString::fromStdString(texts.chooseFolder));
    if (!folder) return;
    // A file written is never cut short: the run stops between files only.
    runUnderProgress(parent, *folder, TreeOutput::Folder, info,
                     [&](const Progress& progress, const ExistingPolicy& onExisting, const std::function<bool()>&) {
                         return ExtractNodeTree(node, options, localPath(*folder), progress, CurrentCharset,
                                                onExisting);
                     });
}

// The caption serves only to propose an archive name; the path the user picks is what gets
// written.
void RunZipExtraction(QWidget* parent, const TQlwaTreeViewNodeObject& node, const QString& caption, TFormInfo* info) {
    const std::optional<QString> archive =
        prompts().saveFile(parent, QString::fromStdString(ZipArchiveProposal(node, caption.toStdString())));
    if (!archive) return;
    runUnderProgress(
        parent, *archive, TreeOutput::Zip, info,
        [&](const Progress& progress, const ExistingPolicy& onExisting, const std::function<bool()>& keepGoing) {
            return ZipNode(node, localPath(*archive), progress, CurrentCharset, onExisting, keepGoing);
        });
}

DragExport::DragExport() = default;
// The body runs before dir_ is destroyed, so the list is emptied first and the folder is then
// deleted by QTemporaryDir.
DragExport::~DragExport() { RemoveOnTermination({}); }

QString DragExport::folder() const { return dir_ ? dir_->path() : QString(); }

// Exports the file nodes among items and returns their URLs, or nullptr when there are none;
// containers, directories and items without an object are passed over. The files last until the
// next Build or the destructor, so this object must outlive the drop that reads them.
std::unique_ptr<QMimeData> DragExport::Build(const QList<QTreeWidgetItem*>& items, ExtractOptions& options) {
    RemoveOnTermination({});
    dir_.reset();
    // Stays local until the export has succeeded. An exception or an empty result destroys it,
    // which deletes the partly filled folder and leaves dir_ null.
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
        // A fresh namer for each file is enough, as its folder is empty: two files called boot
        // land in 0 and 1 under the same name.
        const std::string target = localPath(folder) + "/" + FolderNamer(options, CurrentCharset).Take(header);
        EntryData data(object->ContainerMedium(), {header, object->entry.ref});
        ExportFile(options, target, header, data);
        // The plan, made from the same options, target and header, tells which files the export
        // produced. One node can add two URLs, the bare file and the Q-emuLator one.
        const ExportPlan plan = PlanExport(options, target, header);
        if (plan.bareFile) urls << QUrl::fromLocalFile(fromLocal(target));
        if (plan.qemulFile) urls << QUrl::fromLocalFile(fromLocal(plan.qemulName));
    }
    if (urls.isEmpty()) return nullptr;
    dir_ = std::move(dir);
    // A signal that ends the program at once takes the folder with it too.
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(localPath(dir_->path()), ec)) {
        paths.push_back(entry.path().string());
    }
    // The iterator names a folder before its contents. Reversed, 0 and 0/boot become 0/boot and 0,
    // and the top folder is appended last, so each folder is empty when its turn comes.
    std::reverse(paths.begin(), paths.end());  // what a folder holds before it
    paths.push_back(localPath(dir_->path()));
    RemoveOnTermination(std::move(paths));
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls(urls);
    return mime;
}

}  // namespace ondrel

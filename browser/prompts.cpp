#include "browser/prompts.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QSettings>
#include <QSplitter>
#include <QTranslator>
#include <QTreeView>

#include "browser/captions.h"
#include "browser/messages.h"
#include "browser/node_columns.h"
#include "browser/node_commands.h"

namespace ondrel {

namespace {

Prompts* installed = nullptr;

// Ends a modal run when its window is hidden or closed.
class CloseWatcher : public QObject {
public:
    explicit CloseWatcher(QEventLoop& loop) : loop_(loop) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close) loop_.quit();
        return false;
    }

private:
    QEventLoop& loop_;
};

// A QProgressDialog that shows itself once a command has run a moment, and
// takes the clicks on its cancel button while the command goes on.
class QtProgressBox : public ProgressBox {
public:
    QtProgressBox(QWidget* parent, const QString& caption, const QString& cancelText)
        : dialog_(QString(), cancelText, 0, 0, parent) {
        dialog_.setWindowTitle(caption);
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setMinimumDuration(400);
    }

    bool update(std::size_t done, std::size_t total, const QString& text) override {
        // The bar counts in ints; a scale keeps huge totals in range.
        const std::size_t scale = total / 1000000 + 1;
        dialog_.setMaximum(static_cast<int>(total / scale));
        dialog_.setLabelText(text);
        dialog_.setValue(static_cast<int>(done / scale));  // lets the dialog's events in
        return !dialog_.wasCanceled();
    }

private:
    QProgressDialog dialog_;
};

constexpr const char* kLastFolderKey = "dialogs/lastFolder";

std::unique_ptr<QSettings> openSettings(const QString& file) {
    if (file.isEmpty()) return std::make_unique<QSettings>(QStringLiteral("ondrel"), QStringLiteral("ondrel"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// The toolkit's own dialog (the same everywhere, translated with the
// toolkit), in the detail view with its name column wide enough for
// ordinary names.
void prepare(QFileDialog& dialog, const QString& folder) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(folder);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(860, 480);
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        view->header()->resizeSection(0, 260);
        view->header()->resizeSection(1, 90);
        view->header()->resizeSection(2, 130);
        view->header()->resizeSection(3, 170);
    }
    if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"))) splitter->setSizes({170, 690});
}

// The save dialog refuses a path whose folder does not exist, and stays open.
class SaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QString folder = QFileInfo(files.constFirst()).absolutePath();
            if (!QFileInfo(folder).isDir()) {
                prompts().message(this, QString::fromUtf8(kApplicationTitle),
                                  QString::fromStdString(MissingFolderText(
                                      QDir::toNativeSeparators(folder).toStdString(), CurrentLanguage)),
                                  MessageIcon::Exclamation);
                return;
            }
        }
        QFileDialog::accept();
    }
};

QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information: return QMessageBox::Information;
        case MessageIcon::Exclamation: return QMessageBox::Warning;
        case MessageIcon::Stop: return QMessageBox::Critical;
        case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QtPrompts::QtPrompts(QString settingsFile) : settingsFile_(std::move(settingsFile)) {}

QString QtPrompts::startFolder() const {
    const std::unique_ptr<QSettings> settings = openSettings(settingsFile_);
    const QString last = settings->value(kLastFolderKey).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return QDir::homePath();
}

void QtPrompts::remember(const QString& folder) const {
    const std::unique_ptr<QSettings> settings = openSettings(settingsFile_);
    settings->setValue(kLastFolderKey, folder);
}

std::optional<QString> QtPrompts::openFile(QWidget* parent) {
    QFileDialog dialog(parent);
    prepare(dialog, startFolder());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QStringList filters;
    for (const std::string& filter : OpenMediumFilters(CurrentLanguage)) filters << QString::fromStdString(filter);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    remember(QFileInfo(path).absolutePath());
    return path;
}

std::optional<QString> QtPrompts::saveFile(QWidget* parent, const QString& proposedName) {
    SaveDialog dialog(parent);
    prepare(dialog, startFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    remember(QFileInfo(path).absolutePath());
    return path;
}

std::optional<QFont> QtPrompts::chooseFont(QWidget* parent, const QFont& initial) {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent);
    if (!ok) return std::nullopt;
    return font;
}

std::optional<QString> QtPrompts::chooseFolder(QWidget* parent, const QString& caption) {
    QFileDialog dialog(parent, caption);
    prepare(dialog, startFolder());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString folder = dialog.selectedFiles().constFirst();
    remember(folder);
    return folder;
}

std::unique_ptr<ProgressBox> QtPrompts::progress(QWidget* parent, const QString& caption, const QString& cancelText) {
    return std::make_unique<QtProgressBox>(parent, caption, cancelText);
}

void QtPrompts::message(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon,
                        const QString& informative) {
    // Texts end their lines with CR LF (or LF CR); the box breaks lines at LF.
    QString shown = text;
    shown.remove(QLatin1Char('\r'));
    QMessageBox box(boxIcon(icon), caption, shown, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    if (!informative.isEmpty()) box.setInformativeText(informative);
    box.exec();
}

int QtPrompts::runModal(QWidget& window) {
    if (auto* dialog = qobject_cast<QDialog*>(&window)) return dialog->exec();
    QEventLoop loop;
    CloseWatcher watcher(loop);
    QPointer<QWidget> guard(&window);
    const Qt::WindowModality before = window.windowModality();
    window.setWindowModality(Qt::ApplicationModal);
    window.installEventFilter(&watcher);
    window.show();
    loop.exec(QEventLoop::DialogExec);
    if (guard) {
        window.removeEventFilter(&watcher);
        window.setWindowModality(before);
    }
    return 0;
}

void QtPrompts::beep() { QApplication::beep(); }

void ApplyToolkitLanguage(std::uint8_t language) {
    // One translator, owned by the application object and going with it.
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        installed->deleteLater();
        installed = nullptr;
    }
    const std::string name = ToolkitTranslationName(language);
    if (name.empty() || QCoreApplication::instance() == nullptr) return;
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (translator->load(QString::fromStdString(name), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get())) {
        installed = translator.release();  // the application owns it
    }
}

Prompts& prompts() {
    static QtPrompts real;
    return installed != nullptr ? *installed : real;
}

void setPrompts(Prompts* replacement) { installed = replacement; }

}  // namespace ondrel

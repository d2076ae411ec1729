/*
 * Shows the program's dialogs through Qt: file, folder and font choosers, message and replace
 * boxes, a progress box and modal runs of other windows. Callers reach them through prompts(),
 * which gives the object set by setPrompts or else a shared QtPrompts. The file and folder
 * choosers share a start folder kept in the settings: read before the dialog opens, written only
 * after a choice was accepted. Except for the font dialog, the calls that would wait for the user
 * test Terminating() first and return an empty or default answer when it holds.
 */
#include "browser/prompts.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTranslator>
#include <QTreeView>
#include <QVBoxLayout>

#include "browser/application.h"
#include "browser/captions.h"
#include "browser/messages.h"
#include "browser/node_columns.h"
#include "browser/node_commands.h"

namespace ondrel {

namespace {

// Not owned: setPrompts only stores the pointer, so the object must live as long as it is set.
// Null means the real dialogs.
Prompts* installed = nullptr;

// Ends a modal run when its window is hidden or closed.
class CloseWatcher : public QObject {
public:
    explicit CloseWatcher(QEventLoop& loop) : loop_(loop) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Hiding a window sends no close event, so both are watched; otherwise a window that hides
        // itself would leave the loop running.
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close) loop_.quit();
        // The event is only observed: false lets it go on to the window.
        return false;
    }

private:
    QEventLoop& loop_;
};

// The progress box: hidden for the first second (a short job shows none),
// then the counts, the entry in hand and a bar, with a Stop button whose
// click (or Escape, or the close box) the job sees at its next step. The
// job's steps let the box's events in at least every kEventsEveryMs.
class QtProgressBox : public ProgressBox {
public:
    static constexpr int kShowAfterMs = 1000;
    static constexpr int kEventsEveryMs = 20;

    QtProgressBox(QWidget* parent, const QString& caption, const QString& cancelText)
        : dialog_(parent),
          counts_(new QLabel(&dialog_)),
          path_(new QLabel(&dialog_)),
          bar_(new QProgressBar(&dialog_)),
          stop_(new QPushButton(cancelText, &dialog_)) {
        dialog_.setObjectName("ProgressBox");
        dialog_.setWindowTitle(caption);
        dialog_.setWindowModality(Qt::WindowModal);
        counts_->setObjectName("ProgressCounts");
        path_->setObjectName("ProgressPath");
        // Plain text keeps a name with characters such as < from being taken for markup.
        path_->setTextFormat(Qt::PlainText);
        counts_->setTextFormat(Qt::PlainText);
        bar_->setObjectName("ProgressBar");
        stop_->setObjectName("ProgressStop");
        auto* layout = new QVBoxLayout(&dialog_);
        layout->addWidget(counts_);
        layout->addWidget(path_);
        layout->addWidget(bar_);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(stop_);
        layout->addLayout(buttons);
        // The button only sets the flag and does not close the box; the job ends when it next gets
        // false from keepGoing or update.
        QObject::connect(stop_, &QPushButton::clicked, &dialog_, [this] { stopped_ = true; });
        // Escape and the title bar's close box reject the dialog, which hides it without a click
        // on the button, so they need their own connection.
        QObject::connect(&dialog_, &QDialog::rejected, &dialog_, [this] { stopped_ = true; });
        // Window managers cut a title to the window's width: room for it,
        // and for the buttons of the title bar.
        const int title = QFontMetrics(QApplication::font()).horizontalAdvance(caption) * 5 / 4 + 140;
        // A caption 200 pixels wide gives 200 * 5 / 4 + 140 = 390, which becomes the minimum; one
        // of 100 pixels gives 265, so 380 is used.
        dialog_.setMinimumWidth(std::max(380, title));
        shown_.start();
    }

    // Only kept here; update puts it on the label when it next redraws, so calling this at every
    // step costs little.
    void setCounts(const QString& counts) override { countsText_ = counts; }

    bool keepGoing() override {
        // events_ is invalid until the first pump, so the first call lets the events in without
        // waiting for the interval.
        if (!events_.isValid() || events_.elapsed() >= kEventsEveryMs) pump();
        return !stopped_ && !Terminating();
    }

    bool update(std::size_t done, std::size_t total, const QString& text) override {
        // What the box shows changes with the events it lets in, not with
        // every step: a step of a small file costs next to nothing.
        if (events_.isValid() && events_.elapsed() < kEventsEveryMs) return !stopped_ && !Terminating();
        // The bar counts in ints; a scale keeps huge totals in range.
        const std::size_t scale = total / 1000000 + 1;
        // A total of 5,000,000 gives a scale of 6 and a maximum of 833,333; below 1,000,000 the
        // scale is 1. The added 1 also keeps the divisor from being zero. A total of 0 gives a
        // maximum of 0, which Qt shows as a busy bar.
        bar_->setMaximum(static_cast<int>(total / scale));
        bar_->setValue(static_cast<int>(done / scale));
        counts_->setText(countsText_);
        const int width = std::max(dialog_.minimumWidth(), dialog_.width()) - 40;
        // A label asks for the width of its text, so a long path is shortened in the middle to
        // keep it from stretching the box.
        path_->setText(path_->fontMetrics().elidedText(text, Qt::ElideMiddle, width));
        pump();
        return !stopped_ && !Terminating();
    }

private:
    // Shows the box once the job has run a second, and lets its events in.
    void pump() {
        // shown_ runs from the construction of the box, so the wait includes any work done before
        // the first step.
        if (!dialog_.isVisible() && shown_.elapsed() >= kShowAfterMs && !Terminating()) {
            dialog_.adjustSize();
            FitToScreen(dialog_);
            dialog_.show();
        }
        // A click on Stop is handled in here, which is why the callers read stopped_ after pump
        // returns.
        QCoreApplication::processEvents();
        // Restarted after the events were handled, so the time they took does not count towards
        // the next interval.
        events_.start();
    }

    // Declared before the widgets because members are initialised in this order and each widget
    // takes &dialog_ as its parent. The dialog deletes them.
    QDialog dialog_;
    QLabel* counts_;
    QLabel* path_;
    QProgressBar* bar_;
    QPushButton* stop_;
    QElapsedTimer shown_;
    QElapsedTimer events_;  // since the box's events were let in last
    QString countsText_;
    bool stopped_ = false;
};

// The window under a dialog that just closed is drawn again at once: the
// job that may follow would leave the dialog's picture on it meanwhile.
void repaintUnder(QWidget* parent) {
    if (parent != nullptr && parent->window()->isVisible()) parent->window()->repaint();
}

constexpr const char* kLastFolderKey = "dialogs/lastFolder";

std::unique_ptr<QSettings> openSettings(const QString& file) {
    // Without a file name the settings go to the platform's usual place for the user; a given file
    // is read and written in INI format.
    if (file.isEmpty()) return std::make_unique<QSettings>(QStringLiteral("ondrel"), QStringLiteral("ondrel"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// The file dialog's sizes and dates in the locale of the language in force
// (QLocale's default): the toolkit's own model writes them in the system's.
class LocaleColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // In QFileSystemModel column 1 is the size and column 3 the date of the last change.
        // Everything else, and any other source model, passes through unchanged.
        if (role != Qt::DisplayRole || files == nullptr || (index.column() != 1 && index.column() != 3)) {
            return QIdentityProxyModel::data(index, role);
        }
        // The file model's methods need its own indexes, while index belongs to this proxy.
        const QModelIndex source = mapToSource(index);
        if (index.column() == 3) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        if (files->isDir(source)) return QString();
        return QLocale().formattedDataSize(files->size(source));
    }
};

// The toolkit's own dialog (the same everywhere, translated with the
// toolkit), in the detail view with its name column wide enough for
// ordinary names.
void prepare(QFileDialog& dialog, const QString& folder) {
    // The proxy model and the child widgets looked up below exist only in Qt's own dialog; a
    // native one would have neither.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new LocaleColumns(&dialog));
    dialog.setDirectory(folder);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(860, 480);
    FitToScreen(dialog);
    // The object names looked up here are internal to Qt's dialog. If they are not found, the
    // dialog keeps its default widths and still works.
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
                // Goes through prompts(), so an object set by setPrompts receives this message
                // too.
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
    // The remembered folder may have been removed since, or be on a drive no longer mounted; the
    // home folder is used then.
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return QDir::homePath();
}

void QtPrompts::remember(const QString& folder) const {
    const std::unique_ptr<QSettings> settings = openSettings(settingsFile_);
    // The settings object is destroyed on return, which writes the value out, so the next dialog
    // reads it back from there.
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
    // Tested just before exec, so that no new event loop starts while the program is ending.
    if (Terminating()) return std::nullopt;
    const int result = dialog.exec();
    repaintUnder(parent);
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    remember(QFileInfo(path).absolutePath());
    return path;
}

std::optional<QString> QtPrompts::saveFile(QWidget* parent, const QString& proposedName) {
    SaveDialog dialog(parent);
    prepare(dialog, startFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog asks nothing about an existing file, so the path returned may name one, and the
    // caller has to deal with it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(proposedName);
    if (Terminating()) return std::nullopt;
    const int result = dialog.exec();
    repaintUnder(parent);
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    remember(QFileInfo(path).absolutePath());
    return path;
}

std::optional<QFont> QtPrompts::chooseFont(QWidget* parent, const QFont& initial) {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent);
    // On cancel getFont returns the initial font, so only ok tells that apart from choosing the
    // same font again.
    if (!ok) return std::nullopt;
    return font;
}

std::optional<QString> QtPrompts::chooseFolder(QWidget* parent, const QString& caption) {
    QFileDialog dialog(parent, caption);
    prepare(dialog, startFolder());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (Terminating()) return std::nullopt;
    const int result = dialog.exec();
    repaintUnder(parent);
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString folder = dialog.selectedFiles().constFirst();
    // Remembers the chosen folder itself, not the one above it, so the next dialog opens inside
    // it.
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
    // Both CR LF and LF CR shrink to a single LF this way, so neither order gives an empty line
    // between two lines.
    shown.remove(QLatin1Char('\r'));
    if (Terminating()) return;
    QMessageBox box(boxIcon(icon), caption, shown, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    if (!informative.isEmpty()) box.setInformativeText(informative);
    box.exec();
}

// A QDialog runs its own modal loop and its result is returned. Any other window is made modal by
// hand with a local loop that lasts until it is hidden or closed, and gives 0.
int QtPrompts::runModal(QWidget& window) {
    if (Terminating()) return 0;
    if (auto* dialog = qobject_cast<QDialog*>(&window)) return dialog->exec();
    QEventLoop loop;
    CloseWatcher watcher(loop);
    // The window may be destroyed while the loop runs; the pointer is then null and the restoring
    // below is skipped.
    QPointer<QWidget> guard(&window);
    const Qt::WindowModality before = window.windowModality();
    // Set before show, since Qt does not apply a new modality to a window that is already visible.
    window.setWindowModality(Qt::ApplicationModal);
    window.installEventFilter(&watcher);
    window.show();
    loop.exec(QEventLoop::DialogExec);
    if (guard) {
        window.removeEventFilter(&watcher);
        // Gives the window its old modality back, so that a later plain show does not block the
        // others.
        window.setWindowModality(before);
    }
    return 0;
}

ReplaceChoice QtPrompts::askReplace(QWidget* parent, const ReplaceQuestion& question) {
    if (Terminating()) return {};
    QMessageBox box(QMessageBox::Question, question.caption, question.question, QMessageBox::NoButton, parent);
    box.setObjectName("ReplaceBox");
    box.setTextFormat(Qt::PlainText);
    QPushButton* replace = box.addButton(question.replace, QMessageBox::AcceptRole);
    QPushButton* skip = box.addButton(question.skip, QMessageBox::ActionRole);
    QPushButton* cancel = box.addButton(question.cancel, QMessageBox::RejectRole);
    // Enter skips the file, so replacing one takes a deliberate choice.
    box.setDefaultButton(skip);
    box.setEscapeButton(cancel);
    // The message box owns the check box. Without a text for it none is made, and applyToAll comes
    // back false.
    if (!question.applyToAll.isEmpty()) box.setCheckBox(new QCheckBox(question.applyToAll, &box));
    box.exec();
    ReplaceChoice choice;
    // Cancel and Escape match neither test and leave choice.button at its default.
    if (box.clickedButton() == replace) choice.button = ReplaceButton::Replace;
    if (box.clickedButton() == skip) choice.button = ReplaceButton::Skip;
    choice.applyToAll = box.checkBox() != nullptr && box.checkBox()->isChecked();
    return choice;
}

void QtPrompts::beep() { QApplication::beep(); }

void FitToScreen(QWidget& window) {
    const QWidget* parent = window.parentWidget();
    // A window with a parent is measured against the screen its parent is on, since before it is
    // shown its own may be another.
    const QScreen* screen = parent != nullptr ? parent->window()->screen() : window.screen();
    if (screen == nullptr) return;
    // Room for the frame the window manager adds.
    const QRect area = screen->availableGeometry().adjusted(0, 0, -16, -40);
    // The minimum is lowered first, because resize cannot make a window smaller than its minimum
    // size.
    if (window.minimumWidth() > area.width() || window.minimumHeight() > area.height()) {
        window.setMinimumSize(window.minimumSize().boundedTo(area.size()));
    }
    const QSize size = window.size().boundedTo(area.size());
    if (size != window.size()) window.resize(size);
    // Only a visible window has a frame and a position to correct.
    if (window.isVisible()) {
        QRect frame = window.frameGeometry();
        // std::clamp needs an upper bound not below the lower one, which the max ensures: a frame
        // wider than the area goes to its left edge. With an area from 0 to 1007, a frame 500 wide
        // at 700 moves to 507.
        frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
        window.move(frame.topLeft());
    }
}

void ApplyToolkitLanguage(std::uint8_t language) {
    // One translator, owned by the application object and going with it.
    static QPointer<QTranslator> installed;
    // This local pointer hides the Prompts pointer of the same name. The previous translator is
    // removed first, so that changes of language do not pile translators up; the QPointer turns
    // null if the application deletes it.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        installed->deleteLater();
        installed = nullptr;
    }
    // Set even when no translation is loaded below: LocaleColumns formats sizes and dates with
    // this default.
    QLocale::setDefault(language == kFrench ? QLocale(QLocale::French, QLocale::France)
                                            : QLocale(QLocale::English, QLocale::UnitedStates));
    const std::string name = ToolkitTranslationName(language);
    if (name.empty() || QCoreApplication::instance() == nullptr) return;
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    // Ownership is released only after both steps succeed. If loading or installing fails, the
    // unique_ptr deletes the translator and the toolkit keeps its built-in texts.
    if (translator->load(QString::fromStdString(name), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get())) {
        installed = translator.release();  // the application owns it
    }
}

// The real object is made at the first call, even when a replacement is in force, and lives to the
// end of the program.
Prompts& prompts() {
    static QtPrompts real;
    return installed != nullptr ? *installed : real;
}

// Null brings the real dialogs back.
void setPrompts(Prompts* replacement) { installed = replacement; }

}  // namespace ondrel

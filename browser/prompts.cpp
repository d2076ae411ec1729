#include "browser/prompts.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>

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

std::optional<QString> QtPrompts::openFile(QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(parent);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> QtPrompts::saveFile(QWidget* parent, const QString& proposedName) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QFont> QtPrompts::chooseFont(QWidget* parent, const QFont& initial) {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent);
    if (!ok) return std::nullopt;
    return font;
}

std::optional<QString> QtPrompts::chooseFolder(QWidget* parent, const QString& caption) {
    const QString folder = QFileDialog::getExistingDirectory(parent, caption);
    if (folder.isEmpty()) return std::nullopt;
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

Prompts& prompts() {
    static QtPrompts real;
    return installed != nullptr ? *installed : real;
}

void setPrompts(Prompts* replacement) { installed = replacement; }

}  // namespace ondrel

#include "browser/prompts.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPointer>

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

void QtPrompts::message(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon) {
    // Texts end their lines with CR LF (or LF CR); the box breaks lines at LF.
    QString shown = text;
    shown.remove(QLatin1Char('\r'));
    QMessageBox box(boxIcon(icon), caption, shown, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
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

// Takes the README's pictures of the explorer on a container:
//   ondrel-screenshots CONTAINER OUTDIR
// Run under an X server (scripts/screenshots uses Xvfb). Writes
// main-window.png (the tree expanded, a file selected), popup-menu.png (the
// tree's popup menu on that file), info-window.png (the report on the
// container), check-report.png (the integrity check of the container),
// viewer-quill.png (the viewer on a Quill document), extract-options.png
// (the extraction options dialog), error-box.png (the error box of a
// container cut short, naming it under the error) and file-dialog-fr.png
// (the open dialog while French is in force).
#include <cstdio>
#include <functional>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include "browser/application.h"
#include "browser/infoform.h"
#include "browser/mainform.h"
#include "browser/prompts.h"
#include "tests/support/helper_args.h"

namespace {

using namespace ondrel;

void settle() {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

bool save(const QPixmap& picture, const QString& path) {
    if (picture.isNull() || !picture.save(path)) {
        std::fprintf(stderr, "ondrel-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Takes the picture of the next modal window (a message box, a file
// dialog) once it is up, then closes it.
void grabNextModal(const QString& path, bool& ok) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, path, &ok] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        modal->move(40, 40);
        settle();
        ok = save(modal->grab(), path) && ok;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    });
    poll->start();
}

// Shows a modal window without a modal loop, long enough to take its picture.
class PicturePrompts : public QtPrompts {
public:
    using QtPrompts::QtPrompts;
    std::function<void(QWidget&)> onModal;
    int runModal(QWidget& window) override {
        window.move(40, 40);
        window.show();
        settle();
        if (onModal) onModal(window);
        window.hide();
        return 0;
    }
};

QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& name) {
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == name) return parent->child(i);
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // Before the application, which would need a display for --help.
    const int usage =
        ondrel::test::HelperUsage(argc, argv, argc == 3, 1, "usage: ondrel-screenshots CONTAINER OUTDIR\n");
    if (usage >= 0) return usage;
    TApplication app(argc, argv);
    const QString container = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outDir);
    // The file dialogs start in a folder of a few containers.
    // (a folder of a fixed name, so that the pictures stay the same from one
    // run to the next; removed at the end).
    QDir folder(QDir::tempPath() + QStringLiteral("/ondrel-shots"));
    folder.removeRecursively();
    const QString containers = folder.path();
    QDir().mkpath(containers);
    for (const char* name : {"demo.win", "win1.win", "win2.win"}) QFile::copy(container, containers + "/" + name);
    const QString settings = folder.path() + QStringLiteral("-settings.ini");
    QSettings(settings, QSettings::IniFormat).setValue(QStringLiteral("dialogs/lastFolder"), containers);
    PicturePrompts pictures(settings);
    setPrompts(&pictures);

    ExplorerWindows windows = CreateExplorerWindows();
    TForm1& form = *windows.Form1;
    form.move(0, 0);
    form.show();
    form.OpenContainer(containers + QStringLiteral("/demo.win"));
    QTreeWidget* tree = form.tree();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    tree->expandItem(root);
    for (const char* name : {"docs", "progs"}) {
        if (QTreeWidgetItem* dir = childNamed(root, name)) tree->expandItem(dir);
    }
    QTreeWidgetItem* selected = root;
    if (QTreeWidgetItem* docs = childNamed(root, "docs")) {
        if (QTreeWidgetItem* letter = childNamed(docs, "docs_letter_doc")) selected = letter;
    }
    tree->setCurrentItem(selected);
    tree->setFocus();
    settle();
    bool ok = save(form.grab(), outDir + "/main-window.png");

    // The popup menu opens beside the selected node; the screen holds both.
    auto* popup = form.findChild<QMenu*>("PopupTreeView");
    const QRect itemRect = tree->visualItemRect(selected);
    popup->popup(tree->viewport()->mapToGlobal(itemRect.center()));
    settle();
    const QRect area = form.frameGeometry().united(popup->geometry());
    ok = save(form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
              outDir + "/popup-menu.png") &&
         ok;
    popup->hide();

    tree->setCurrentItem(root);
    pictures.onModal = [&](QWidget& window) { ok = save(window.grab(), outDir + "/info-window.png") && ok; };
    form.mnuTvInfoClick();
    pictures.onModal = [&](QWidget& window) { ok = save(window.grab(), outDir + "/check-report.png") && ok; };
    form.mnuCheckQWLAClick();

    // The viewer on the Quill letter, and the options dialog with the
    // Q-emuLator panel open.
    if (QTreeWidgetItem* docs = childNamed(root, "docs")) {
        if (QTreeWidgetItem* letter = childNamed(docs, "docs_letter_doc")) tree->setCurrentItem(letter);
    }
    pictures.onModal = [&](QWidget& window) { ok = save(window.grab(), outDir + "/viewer-quill.png") && ok; };
    form.mnuTvViewClick();
    pictures.onModal = [&](QWidget& window) {
        if (auto* both = window.findChild<QAbstractButton*>("chkQLayAndQEmul")) both->click();
        settle();
        ok = save(window.grab(), outDir + "/extract-options.png") && ok;
    };
    form.mnuExtractOptionsClick();
    pictures.onModal = nullptr;

    // A container cut short before its root directory: expanding it shows
    // the error, and under it the container's path.
    QFile whole(container);
    const QString cut = containers + QStringLiteral("/cut-short.win");
    if (whole.open(QIODevice::ReadOnly)) {
        QFile part(cut);
        if (part.open(QIODevice::WriteOnly)) part.write(whole.read(2048));
    }
    form.OpenContainer(cut);
    grabNextModal(outDir + "/error-box.png", ok);
    tree->expandItem(tree->topLevelItem(tree->topLevelItemCount() - 1));

    // File, Open in French.
    form.findChild<QAction*>("mnuLangFrancais")->trigger();
    grabNextModal(outDir + "/file-dialog-fr.png", ok);
    form.mnuOpenClick();
    setPrompts(nullptr);
    folder.removeRecursively();
    QFile::remove(settings);
    return ok ? 0 : 1;
}

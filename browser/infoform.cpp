/*
 * Shows a report in a read-only text box, sizes the window to it, and can save a longer version to
 * a file. Report lines pile up in lines_ and reach the box through flush(), which FitReport() and
 * showEvent() call; a writer clears, adds its lines, then fits or shows the window. The full
 * report is kept apart from the shown one, and its button is visible only from setFullReport() to
 * the next ClearText().
 */
#include "browser/infoform.h"

#include <algorithm>

#include <QFile>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include "browser/application.h"
#include "browser/captions.h"
#include "browser/messages.h"
#include "browser/prompts.h"
#include "container/bilingual.h"
#include "container/error.h"

namespace ondrel {

namespace {

constexpr int kWidth = 378;
constexpr int kHeight = 279;
// Measured in average character widths of the font, not by counting the characters of a line.
constexpr int kMaxLineCharacters = 100;

}  // namespace

TFormInfo::TFormInfo(QWidget* parent)
    : QDialog(parent), Memo1(new QPlainTextEdit(this)), btnSaveReport(new QPushButton(this)) {
    setObjectName("FormInfo");
    resize(kWidth, kHeight);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    btnSaveReport->setObjectName("btnSaveReport");
    btnSaveReport->hide();
    layout->addWidget(btnSaveReport, 0, Qt::AlignRight);
    connect(btnSaveReport, &QPushButton::clicked, this, [this] { RunCommand([&] { saveReport(); }); });
    const std::string caption = InfoWindowStartCaption(CurrentLanguage);
    if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
}

void TFormInfo::ClearText() {
    lines_.clear();
    // The box is emptied directly below, so nothing is left for flush() to do.
    pending_ = false;
    Memo1->clear();
    fullReport_.clear();
    btnSaveReport->hide();
}

void TFormInfo::AddRawLine(const std::string& text) {
    lines_.append(QString::fromStdString(text));
    pending_ = true;
}

void TFormInfo::flush() {
    if (!pending_) return;
    pending_ = false;
    // Set as a whole, so that empty lines and markup-like names stay as they are.
    Memo1->setPlainText(lines_.join(QLatin1Char('\n')));
}

void TFormInfo::showEvent(QShowEvent* event) {
    flush();
    QDialog::showEvent(event);
}

void TFormInfo::setFullReport(std::vector<std::string> lines) {
    fullReport_ = std::move(lines);
    btnSaveReport->setText(QString::fromStdString(
        std::string(Bilingual{"Enregistrer le rapport...", "Save report..."}.in(CurrentLanguage))));
    btnSaveReport->show();
}

void TFormInfo::saveReport() {
    const std::optional<QString> target = prompts().saveFile(
        this, QString::fromStdString(std::string(Bilingual{"rapport.txt", "report.txt"}.in(CurrentLanguage))));
    if (!target) return;
    QFile file(*target);
    std::string text;
    for (const std::string& line : fullReport_) text += line + "\n";
    const QByteArray bytes = QByteArray::fromStdString(text);
    // The write is tried only if the file opened, and flush() brings out errors on data still in
    // the buffer. An empty report writes 0 of 0 bytes and succeeds.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        throw QlwaError(CurrentMessageWith(Msg::UnableToWrite, QFile::encodeName(*target).toStdString()));
    }
}

void TFormInfo::FitReport(bool wideLines) {
    flush();
    if (!wideLines) {
        Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
        resize(kWidth, kHeight);
        FitToScreen(*this);
        return;
    }
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    const QFontMetrics metrics(Memo1->font());
    int widest = 0;
    for (const QString& line : lines_) widest = std::max(widest, metrics.horizontalAdvance(line));
    const int limit = metrics.averageCharWidth() * kMaxLineCharacters;
    const int frame = 2 * Memo1->frameWidth() + 2 * static_cast<int>(Memo1->document()->documentMargin()) +
                      Memo1->verticalScrollBar()->sizeHint().width() + 8;
    // With an average width of 7 the limit is 700. A widest line of 900 and a frame of 32 give
    // 732; a widest line of 200 gives 232, raised to 378. The screen's width is applied last and
    // so wins over both.
    int width = std::max(kWidth, std::min(widest, limit) + frame);
    if (const QScreen* screen = this->screen()) width = std::min(width, screen->availableGeometry().width());
    resize(width, kHeight);
    FitToScreen(*this);
}

void TFormInfo::setCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

}  // namespace ondrel

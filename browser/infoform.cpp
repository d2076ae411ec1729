#include "browser/infoform.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include "browser/captions.h"
#include "browser/messages.h"

namespace ondrel {

namespace {

constexpr int kWidth = 378;
constexpr int kHeight = 279;
constexpr int kMaxLineCharacters = 100;

}  // namespace

TFormInfo::TFormInfo(QWidget* parent) : QDialog(parent), Memo1(new QPlainTextEdit(this)) {
    setObjectName("FormInfo");
    resize(kWidth, kHeight);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    const std::string caption = InfoWindowStartCaption(CurrentLanguage);
    if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
}

void TFormInfo::ClearText() {
    lines_.clear();
    Memo1->clear();
}

void TFormInfo::AddRawLine(const std::string& text) {
    lines_.append(QString::fromStdString(text));
    // Set as a whole, so that empty lines and markup-like names stay as they are.
    Memo1->setPlainText(lines_.join(QLatin1Char('\n')));
}

void TFormInfo::FitReport(bool wideLines) {
    if (!wideLines) {
        Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
        resize(kWidth, kHeight);
        return;
    }
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    const QFontMetrics metrics(Memo1->font());
    int widest = 0;
    for (const QString& line : lines_) widest = std::max(widest, metrics.horizontalAdvance(line));
    const int limit = metrics.averageCharWidth() * kMaxLineCharacters;
    const int frame = 2 * Memo1->frameWidth() + 2 * static_cast<int>(Memo1->document()->documentMargin()) +
                      Memo1->verticalScrollBar()->sizeHint().width() + 8;
    int width = std::max(kWidth, std::min(widest, limit) + frame);
    if (const QScreen* screen = this->screen()) width = std::min(width, screen->availableGeometry().width());
    resize(width, kHeight);
}

void TFormInfo::setCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

}  // namespace ondrel

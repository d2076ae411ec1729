#include "browser/infoform.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "browser/captions.h"
#include "browser/messages.h"

namespace ondrel {

TFormInfo::TFormInfo(QWidget* parent) : QDialog(parent), Memo1(new QPlainTextEdit(this)) {
    setObjectName("FormInfo");
    resize(378, 279);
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

void TFormInfo::setCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

}  // namespace ondrel

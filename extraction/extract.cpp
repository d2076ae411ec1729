/*
 * A modal dialog for choosing the output styles and the Q-emuLator extension, which also runs
 * exports with those choices. The settings live in options_: the radio buttons and the extension
 * box write to it as they change, and ShowOptions, also installed as its show handler, brings the
 * buttons and panels back in line with it. OK closes the dialog only when no extension is missing,
 * while Cancel restores the options first. The panels have no Qt layout; AdjustHeight fixes the
 * form's height from the visible ones and layoutPanels stacks them.
 */
#include "extraction/extract.h"

#include <algorithm>

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>

#include "browser/application.h"
#include "browser/messages.h"
#include "browser/node_commands.h"
#include "browser/prompts.h"
#include "extraction/export_file.h"

namespace ondrel {

namespace {

// The OK and Cancel positions, 80 and 208, belong to this width; layoutPanels shifts them when the
// form is wider.
constexpr int kFormWidth = 386;

// Text put into the extension box by other means than typing (a paste, a
// drop) may not hold the characters the key filter refuses either: the
// extension ends up in a file name.
class ExtensionValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Invalid makes the line edit refuse the whole change, so a paste with one refused character
    // inserts nothing.
    State validate(QString& input, int&) const override {
        return FirstRefusedExtensionKey(input.toStdString()) ? Invalid : Acceptable;
    }
};

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

QFrame* makePanel(QWidget* parent, const char* name, bool bevel) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    if (bevel) {
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Raised);
    } else {
        panel->setFrameShape(QFrame::NoFrame);
    }
    return panel;
}

// The tag is kept as a dynamic property, which chkClick reads back to set the options.
QRadioButton* makeRadio(QWidget* parent, const char* name, int tag, int top) {
    auto* button = new QRadioButton(parent);
    button->setObjectName(name);
    button->setProperty("Tag", tag);
    button->setGeometry(16, top, 305, 17);
    return button;
}

QPushButton* makeButton(QWidget* parent, const char* name, int left) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setGeometry(left, 8, 75, 25);
    return button;
}

}  // namespace

// The boxes, buttons and labels take a panel as parent, so the class must declare each panel
// before its children: members are initialised in declaration order, not in the order written
// here. Qt's parent ownership deletes the widgets with the dialog.
TformExtract::TformExtract(QWidget* parent)
    : QDialog(parent),
      panelOutputFiles(makePanel(this, "panelOutputFiles", true)),
      chkSimple(makeRadio(panelOutputFiles, "chkSimple", kTagSimple, 16)),
      chkQLay(makeRadio(panelOutputFiles, "chkQLay", kTagQLay, 40)),
      chkQEmul(makeRadio(panelOutputFiles, "chkQEmul", kTagQEmul, 64)),
      chkQLayAndQEmul(makeRadio(panelOutputFiles, "chkQLayAndQEmul", kTagQLayAndQEmul, 88)),
      panelQEmulatorSpecific(makePanel(this, "panelQEmulatorSpecific", true)),
      editQEmulExt(new QLineEdit(panelQEmulatorSpecific)),
      labelQemulSpecificExt(new QLabel(panelQEmulatorSpecific)),
      panelOK(makePanel(this, "panelOK", false)),
      btnOK(makeButton(panelOK, "btnOK", 80)),
      btnCancel(makeButton(panelOK, "btnCancel", 208)),
      PopupMenu1(new QMenu(this)) {
    setObjectName("formExtract");
    setModal(true);

    chkSimple->setChecked(true);
    // clicked, unlike toggled, is not emitted by setChecked, so ShowOptions can select a button
    // without running chkClick again.
    for (QRadioButton* button : {chkSimple, chkQLay, chkQEmul, chkQLayAndQEmul})
        connect(button, &QRadioButton::clicked, this, [this, button] { RunCommand([&] { chkClick(button); }); });

    editQEmulExt->setObjectName("editQEmulExt");
    // Wide enough for five wide characters without scrolling.
    const QMargins margins = editQEmulExt->textMargins();
    const int fiveWide =
        editQEmulExt->fontMetrics().horizontalAdvance(QStringLiteral("WWWWW")) + margins.left() + margins.right() + 12;
    // The box is at least 49 wide. With no margins, a W of 12 pixels gives 60 + 12 = 72, while one
    // of 7 gives 47 and the minimum applies.
    editQEmulExt->setGeometry(16, 16, std::max(49, fiveWide), 21);
    editQEmulExt->setMaxLength(static_cast<int>(kMaxQEmulExtensionLength));
    editQEmulExt->setValidator(new ExtensionValidator(editQEmulExt));
    // Set before textChanged is connected, so filling the box does not write back to the options.
    editQEmulExt->setText(QString::fromStdString(options_.QEmulExtension()));
    editQEmulExt->installEventFilter(this);
    connect(editQEmulExt, &QLineEdit::textChanged, this,
            [this](const QString& text) { options_.SetQEmulExtension(text.toStdString()); });

    labelQemulSpecificExt->setObjectName("labelQemulSpecificExt");
    // Leaves a gap after the box. At the minimum width the box's right edge is 16 + 49 - 1 = 64,
    // and 64 + 16 gives exactly 80; a box 72 wide puts the label at 103.
    labelQemulSpecificExt->move(std::max(80, editQEmulExt->geometry().right() + 16), 16);

    // Commands run inside RunCommand: an error is shown by the application's
    // one error display and never unwinds through Qt's frames.
    connect(btnOK, &QPushButton::clicked, this, [this] { RunCommand([&] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { RunCommand([&] { btnCancelClick(); }); });

    PopupMenu1->setObjectName("PopupMenu1");
    // The actions capture their item by reference, so the items must outlive the dialog.
    for (const DebugItem& item : DebugItems()) {
        QAction* action = PopupMenu1->addAction(qs(item.caption));
        action->setObjectName(item.objectName);
        connect(action, &QAction::triggered, this,
                [this, &item] { RunCommand([&] { options_.ApplyDebugItem(item); }); });
    }
    chkQEmul->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chkQEmul, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(chkQEmul->mapToGlobal(at)); });

    // The captions the dialog is built with are the French ones; the first
    // activation applies those of the language in force.
    applyCaptions(ExtractCaptionsFor(kFrench));
    options_.SetShowHandler([this] { ShowOptions(); });
    resize(kFormWidth, height());
    ShowOptions();
}

// The show handler captures this and ends in the widgets, so it is removed before they are
// destroyed.
TformExtract::~TformExtract() { options_.SetShowHandler({}); }

// The full qualification is needed because the member functions hide the free ones of the same
// name. No QLayDirectories is passed, so an export that records in a qlay.dir reads it afresh.
void TformExtract::ExportFile(const std::string& targetPath, const QdosHeader& header, const std::uint8_t* bytes) {
    ::ondrel::ExportFile(options_, targetPath, header, bytes);
}

void TformExtract::ExportFile(const std::string& targetPath, const QdosHeader& header, EntryData& entryData) {
    ::ondrel::ExportFile(options_, targetPath, header, entryData);
}

void TformExtract::ExportFile(const std::string& targetPath, const QdosHeader& header, const DataFeed& feed) {
    ::ondrel::ExportFile(options_, targetPath, header, feed);
}

void TformExtract::FormActivate() {
    options_.Activate(CurrentLanguage, [this](const ExtractCaptions& captions) { applyCaptions(captions); });
}

void TformExtract::ShowOptions() {
    const OptionsDisplay display = options_.Display();
    QRadioButton* selected = chkSimple;
    switch (display.button) {
        case OptionButton::chkSimple: selected = chkSimple; break;
        case OptionButton::chkQLay: selected = chkQLay; break;
        case OptionButton::chkQEmul: selected = chkQEmul; break;
        case OptionButton::chkQLayAndQEmul: selected = chkQLayAndQEmul; break;
    }
    // Radio buttons with the same parent exclude each other, so checking one clears the others.
    selected->setChecked(true);
    panelQEmulatorSpecific->setVisible(display.qemulPanelVisible);
    AdjustHeight();
}

void TformExtract::AdjustHeight() {
    // isVisibleTo tells whether the panel would show once the dialog does. isVisible would be
    // false while the dialog is still hidden, as in the constructor, and the height would leave
    // the panel out.
    const bool qemulPanel = panelQEmulatorSpecific->isVisibleTo(this);
    setFixedHeight(kPanelOutputFilesHeight + (qemulPanel ? kPanelQEmulatorSpecificHeight : 0) + kPanelOKHeight);
    // Called directly because an unchanged height brings no resize event, and the panels must
    // still be placed.
    layoutPanels();
}

void TformExtract::layoutPanels() {
    // The panels are aligned to the top, one under the other, as wide as the form.
    const std::pair<QFrame*, int> panels[] = {
        {panelOutputFiles, kPanelOutputFilesHeight},
        {panelQEmulatorSpecific, kPanelQEmulatorSpecificHeight},
        {panelOK, kPanelOKHeight},
    };
    int top = 0;
    for (const auto& [panel, height] : panels) {
        // A hidden panel takes no room, so the OK panel moves up into its place.
        if (!panel->isVisibleTo(this)) continue;
        panel->setGeometry(0, top, width(), height);
        top += height;
    }
    // A wider dialog keeps its buttons in the middle.
    const int shift = std::max(0, (width() - kFormWidth) / 2);
    // At a width of 386 the shift is 0; at 486 it is 50, which puts the buttons at 130 and 258.
    btnOK->move(80 + shift, 8);
    btnCancel->move(208 + shift, 8);
}

void TformExtract::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs at every showing, so a language changed since the last one is taken up.
    FormActivate();
}

void TformExtract::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A change of width needs the panels and buttons placed again. The height asked for depends
    // only on the visible panels, so repeated calls settle at once.
    AdjustHeight();
}

void TformExtract::keyPressEvent(QKeyEvent* event) {
    // QDialog's own handling of Escape would reject the dialog without restoring the options, so
    // the key takes the path of the Cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        RunCommand([&] { btnCancelClick(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TformExtract::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editQEmulExt && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Keys without text, such as the arrows, pass through. Returning true swallows a refused
        // key before the box sees it, and the beep tells the user, which the validator alone would
        // not do.
        if (!text.isEmpty() && FirstRefusedExtensionKey(text.toStdString())) {
            prompts().beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TformExtract::chkClick(QRadioButton* button) {
    options_.SetValue(button->property("Tag").toInt());
    ShowOptions();
}

void TformExtract::btnOKClick() {
    // The dialog stays open after the message. Nothing needs saving on acceptance, since each
    // change has already gone into options_.
    if (options_.ExtensionMissing()) {
        const QString text = QString::fromStdString(CurrentMessage(Msg::ExtensionMissing));
        prompts().message(this, qs(kApplicationTitle), text, MessageIcon::Stop);
        return;
    }
    accept();
}

void TformExtract::btnCancelClick() {
    // Restored first, because the box is refilled from the restored extension; in the other order
    // it would keep the abandoned text. A textChanged set off by the refill only writes the same
    // extension back.
    options_.RestoreOptions();
    editQEmulExt->setText(QString::fromStdString(options_.QEmulExtension()));
    reject();
}

void TformExtract::applyCaptions(const ExtractCaptions& captions) {
    setWindowTitle(qs(captions.form));
    chkSimple->setText(qs(captions.chkSimple));
    chkQLay->setText(qs(captions.chkQLay));
    chkQEmul->setText(qs(captions.chkQEmul));
    chkQLayAndQEmul->setText(qs(captions.chkQLayAndQEmul));
    labelQemulSpecificExt->setText(qs(captions.labelQemulSpecificExt));
    // No layout sizes the label, so it has to be fitted to each new caption or a longer one would
    // be cut.
    labelQemulSpecificExt->adjustSize();
    btnCancel->setText(qs(captions.btnCancel));
    btnOK->setText(qs(captions.btnOK));
}

}  // namespace ondrel

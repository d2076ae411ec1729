/*
 * A modal window that shows one file as a styled document, as text or as a hex dump, and saves its
 * bytes or an HTML page made from them. ShowFile takes the file over into data_, ShowFirstView
 * picks the opening view, and the menu commands rebuild the text control from the same data_. Each
 * view first goes through ResetView, which also brings language_ up to date for the captions and
 * notices that follow. The ViewFile functions run the whole sequence: extract options, file, first
 * view, modal loop.
 */
#include "viewer/quill_vw.h"

#include <algorithm>
#include <limits>

#include <QAction>
#include <QFile>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "browser/application.h"
#include "browser/charset_choice.h"
#include "browser/messages.h"
#include "browser/node_commands.h"
#include "browser/prompts.h"
#include "container/charset.h"
#include "container/error.h"
#include "extraction/export_file.h"
#include "extraction/extract.h"
#include "extraction/output_file.h"
#include "viewer/quill.h"
#include "viewer/quill_export.h"

namespace ondrel {

namespace {

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// QL bytes as the explorer shows them, in the character set in force.
QString fromQl(std::string_view bytes) { return QString::fromStdString(ShownText(bytes)); }

// Hides the text control while a view is rebuilt, so that it is not redrawn
// after every insertion; shows it again however the rebuild ends, with the
// keyboard focus it lost by hiding (so that the page keys go on working).
class HiddenWhileBuilt {
public:
    explicit HiddenWhileBuilt(QWidget& widget) : widget_(widget) { widget_.hide(); }
    ~HiddenWhileBuilt() {
        widget_.show();
        widget_.setFocus();
    }
    // A copy's destructor would show the control while the view is still being built.
    HiddenWhileBuilt(const HiddenWhileBuilt&) = delete;
    HiddenWhileBuilt& operator=(const HiddenWhileBuilt&) = delete;

private:
    QWidget& widget_;
};

// Every property is set, the false ones included, so that a run's look does not fall back on the
// control's own font.
QTextCharFormat formatOf(const RunStyle& style) {
    QTextCharFormat format;
    format.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(style.italic);
    format.setFontUnderline(style.underline);
    format.setFontStrikeOut(style.strikeOut);
    return format;
}

}  // namespace

TFormQuillView::TFormQuillView(QWidget* parent)
    : QDialog(parent), MainMenu1(new QMenuBar(this)), RichEdit1(new QTextEdit(this)) {
    setObjectName("FormQuillView");
    setWindowTitle(QString::fromUtf8(kViewerDesignCaption));
    setModal(true);
    resize(600, 450);
    FitToScreen(*this);

    MainMenu1->setObjectName(kViewerMenuBar);
    RichEdit1->setObjectName("RichEdit1");
    RichEdit1->setReadOnly(true);
    RichEdit1->setAcceptRichText(false);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit1->setLineWrapMode(QTextEdit::WidgetWidth);
    // A fixed-pitch font keeps the hex view's columns in line; the user's
    // choice of font replaces it for every later view.
    RichEdit1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    RichEdit1->setPlainText(QStringLiteral("RichEdit1"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(RichEdit1);

    buildMenus();
    // The tick starts in step with the control; from then on mnuWordWrapClick sets the control
    // from the tick. setChecked does not emit triggered, so that handler does not run here.
    items_.at("mnuWordWrap")->setChecked(RichEdit1->lineWrapMode() != QTextEdit::NoWrap);
}

TFormQuillView::~TFormQuillView() = default;

// Builds the menus from the layout table in one pass. An entry that others name as their parent
// becomes a menu, the rest become plain actions. A parent must stand before its items in the
// table, because menus.at throws for a name not yet entered.
void TFormQuillView::buildMenus() {
    const auto layout = ViewerMenuLayout();
    const auto hasItems = [&](std::string_view name) {
        return std::any_of(layout.begin(), layout.end(), [&](const ViewerMenuItem& i) { return i.parent == name; });
    };
    std::map<std::string_view, QMenu*> menus;
    for (const ViewerMenuItem& item : layout) {
        const QString caption = fromUtf8(item.designCaption);
        const QString name = fromUtf8(item.objectName);
        QAction* action = nullptr;
        if (hasItems(item.objectName)) {
            QMenu* menu =
                item.parent == kViewerMenuBar ? MainMenu1->addMenu(caption) : menus.at(item.parent)->addMenu(caption);
            menu->setObjectName(name);
            menus[item.objectName] = menu;
            // A menu is kept in items_ by its action, so captions and visibility are set in the
            // same way for menus and plain items.
            action = menu->menuAction();
        } else {
            action = menus.at(item.parent)->addAction(caption);
        }
        action->setObjectName(name);
        // The key is a string of its own, since items_ outlives the local layout table.
        items_.emplace(std::string(item.objectName), action);
    }
    menuFile = menus.at("menuFile");
    menuOptions = menus.at("menuOptions");
    menuFile->setProperty("Tag", language_.fileMenuTag);
    menuOptions->setProperty("Tag", language_.optionsMenuTag);

    // Every command runs inside RunCommand, so that an error is shown by the
    // application's one error display and never unwinds through Qt's frames.
    auto bind = [this](auto* sender, auto signal, void (TFormQuillView::*handler)()) {
        connect(sender, signal, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); });
    };
    // aboutToShow comes before the menu appears, which lets these handlers still change its items.
    bind(menuFile, &QMenu::aboutToShow, &TFormQuillView::menuFileClick);
    bind(menuOptions, &QMenu::aboutToShow, &TFormQuillView::menuOptionsClick);
    bind(menus.at("mnuSeeAs"), &QMenu::aboutToShow, &TFormQuillView::mnuSeeAsClick);
    const std::pair<const char*, void (TFormQuillView::*)()> commands[] = {
        {"mnuSave", &TFormQuillView::mnuSaveClick},
        {"mnuSaveHtml", &TFormQuillView::mnuSaveHtmlClick},
        {"mnuExtractOptions", &TFormQuillView::mnuExtractOptionsClick},
        {"mnuClose", &TFormQuillView::mnuCloseClick},
        {"mnuFont", &TFormQuillView::mnuFontClick},
        {"mnuWordWrap", &TFormQuillView::mnuWordWrapClick},
        {"mnuViewAsText", &TFormQuillView::mnuViewAsTextClick},
        {"mnuViewAsQuill", &TFormQuillView::mnuViewAsQuillClick},
        {"mnuViewAsHex", &TFormQuillView::mnuViewAsHexClick},
    };
    for (const auto& [name, handler] : commands) bind(items_.at(name), &QAction::triggered, handler);
    items_.at("mnuWordWrap")->setCheckable(true);
}

void TFormQuillView::ShowFile(const QdosHeader& header, std::span<const std::uint8_t> bytes) {
    // A negative length counts as zero. With a length of 100, 120 bytes are cut to the first 100,
    // while 90 bytes are refused.
    const std::int64_t length = std::max<std::int64_t>(header.dataLength(), 0);
    if (static_cast<std::uint64_t>(length) > bytes.size()) throw QlwaError(kLengthMismatch);
    takeFile(header, std::make_unique<ViewData>(bytes.first(static_cast<std::size_t>(length))));
}

void TFormQuillView::ShowFile(const QdosHeader& header, EntryData& entryData) {
    takeFile(header, std::make_unique<ViewData>(entryData));
}

void TFormQuillView::takeFile(const QdosHeader& header, std::unique_ptr<ViewData> viewData) {
    // Tested before any member changes, so a refused file leaves the one held so far in place. The
    // largest size taken is 2147483647 bytes.
    if (viewData->Size() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        throw QlwaError(kLengthMismatch);
    // Only a pointer is kept: the caller's header must live until ReleaseFile or the next file.
    FileHeader_ = &header;
    FileName_ = EntryName(header);
    data_ = std::move(viewData);
    // Comes before FillInfoMenu, whose captions are made in language_.captionLanguage; data_ must
    // be in place by then too, as IsQuill asks it.
    SetLanguage(CurrentLanguage);
    FillInfoMenu();
}

// Without data_ the text and document views return false, the hex view only clears the control,
// and the save commands throw.
void TFormQuillView::ReleaseFile() {
    data_.reset();
    FileHeader_ = nullptr;
}

// Decides which menu items are visible, whereas showing and saving as a document ask
// DecodesAsQuill. Where this test holds and the other does not, the command is offered and ends in
// NotQuillError.
bool TFormQuillView::IsQuill() const { return data_ != nullptr && data_->IsQuill(); }

void TFormQuillView::SetLanguage(std::uint8_t language) {
    // Captions are touched only when SetViewerLanguage returns some; ApplyLanguage sets them each
    // time.
    if (auto captions = SetViewerLanguage(language_, language)) applyCaptions(*captions);
}

void TFormQuillView::ApplyLanguage(std::uint8_t language) { applyCaptions(ApplyViewerLanguage(language_, language)); }

void TFormQuillView::applyCaptions(const std::vector<ItemCaption>& captions) {
    for (const ItemCaption& c : captions) items_.at(std::string(c.objectName))->setText(fromUtf8(c.caption));
}

void TFormQuillView::FillInfoMenu() {
    if (FileHeader_ == nullptr) return;
    const InfoMenu info = InfoMenuLines(*FileHeader_, IsQuill(), language_.captionLanguage);
    const std::pair<const char*, const InfoLine*> lines[] = {
        {"mnuInfoType", &info.type},
        {"mnuInfoSubType", &info.subType},
        {"mnuInfoLength", &info.length},
        {"mnuInfoDataSize", &info.dataSize},
    };
    for (const auto& [name, line] : lines) {
        QAction* action = items_.at(name);
        action->setText(fromUtf8(line->caption));
        action->setVisible(line->visible);
    }
}

// Empties the control and removes leftover styling, so that a new view starts from plain text. It
// may change language_, so callers build captions and notices after it.
void TFormQuillView::ResetView() {
    SetLanguage(CurrentLanguage);
    RichEdit1->clear();
    // The control's default style comes from its font; a bold or italic font
    // chosen by the user would otherwise style every view.
    QFont font = RichEdit1->font();
    if (font.bold() || font.italic() || font.underline() || font.strikeOut()) {
        prompts().message(this, QString::fromUtf8(kApplicationTitle), QString::fromUtf8(kAbnormalDefaultStyle),
                          MessageIcon::None);
        font.setBold(false);
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
        // Family and size stay as chosen: a bold 14-point font goes on as a regular 14-point one.
        // As the control keeps the changed font, the message does not return until another styled
        // font is chosen.
        RichEdit1->setFont(font);
    }
    RichEdit1->setCurrentCharFormat(QTextCharFormat());
}

void TFormQuillView::setCaption(ViewKind view) {
    setWindowTitle(QString::fromStdString(ViewCaption(FileName_, view, language_.captionLanguage, CurrentCharset)));
}

// In strict mode a file for which HoldsZero is true is refused before the control is touched.
// Otherwise the text is shown, and false then reports that content.zeroFound was set, not that
// nothing is on screen.
bool TFormQuillView::ShowAsText(bool strict) {
    if (data_ == nullptr) return false;
    if (strict && data_->HoldsZero()) return false;
    // A view shows the file's beginning only, and says so when it stops.
    const TextViewContent content = data_->Text(kWindowViewLimit);
    RichEdit1->setAcceptRichText(false);
    ResetView();
    QString text = fromQl(content.text);
    if (content.cut) text += QStringLiteral("\n\n") + fromUtf8(ViewCutNotice(language_.captionLanguage));
    RichEdit1->setPlainText(text);
    setCaption(ViewKind::Text);
    return !content.zeroFound;
}

void TFormQuillView::ShowAsHex() {
    RichEdit1->setAcceptRichText(false);
    // Done before the test for data, unlike in the other views, so that without a file the control
    // is left empty.
    ResetView();
    if (data_ == nullptr) return;
    RichEdit1->setPlainText(QString::fromStdString(HexView(*data_, language_.captionLanguage, CurrentCharset).text()));
    setCaption(ViewKind::Hex);
    RichEdit1->moveCursor(QTextCursor::Start);
}

bool TFormQuillView::ShowAsQuill() {
    // Refusing here, before anything is cleared, leaves the previous view and its caption
    // standing.
    if (data_ == nullptr || !data_->DecodesAsQuill()) return false;
    RichEdit1->setAcceptRichText(true);
    ResetView();
    QTextCursor cursor(RichEdit1->document());
    // Groups the insertions into one edit, so the document is laid out once at endEditBlock and
    // not after each run.
    cursor.beginEditBlock();
    bool cut = false;
    // The runs go into the document as they are decoded, up to the view's
    // limit; the notice after them says where the view stopped.
    data_->QuillRuns(
        [&](const QuillRun& run) {
            const QTextCharFormat format = formatOf(run.style);
            if (!run.text.empty()) cursor.insertText(fromQl(run.text), format);
            // The document starts with one block and each paragraph end adds another, so "a" and
            // "b", both ended, give three blocks, the last one empty. The next run brings its own
            // format, so the one passed here does not carry over to its text.
            if (run.endsParagraph) cursor.insertBlock(QTextBlockFormat(), format);
        },
        kWindowViewLimit, &cut);
    if (cut) {
        // The notice gets a block and plain formats of its own, so it takes on nothing from the
        // run before it.
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.insertText(fromUtf8(ViewCutNotice(language_.captionLanguage)), QTextCharFormat());
    }
    cursor.endEditBlock();
    RichEdit1->moveCursor(QTextCursor::Start);
    setCaption(ViewKind::Quill);
    return true;
}

void TFormQuillView::ShowFirstView() {
    // Without a file the hex view is picked, which then just clears the control.
    const ViewKind first = data_ == nullptr ? ViewKind::Hex : data_->FirstView();
    if (first == ViewKind::Quill) {
        ShowAsQuill();
    } else if (first == ViewKind::Text) {
        ShowAsText(true);
    } else {
        ShowAsHex();
    }
}

void TFormQuillView::showEvent(QShowEvent* event) {
    // The captions are applied again each time the window is shown, since the language may have
    // changed while it was hidden.
    QDialog::showEvent(event);
    FormActivate();
}

void TFormQuillView::FormActivate() { ApplyLanguage(CurrentLanguage); }

// Brings an opening menu up to the current language. The menu's Tag property mirrors the tag in
// language_, so it is copied on the normal path and on the error path alike. The result holds the
// captions applied, or nothing when there were none; menuFileClick updates its two extract items
// only in the first case.
std::optional<std::vector<ItemCaption>> TFormQuillView::openMenu(ViewerMenu which) {
    QMenu* menu = which == ViewerMenu::File ? menuFile : menuOptions;
    const auto syncTag = [&] {
        menu->setProperty("Tag", which == ViewerMenu::File ? language_.fileMenuTag : language_.optionsMenuTag);
    };
    try {
        auto captions = OpenViewerMenu(language_, which);
        syncTag();
        if (captions) applyCaptions(*captions);
        return captions;
    } catch (...) {
        syncTag();  // the tag has taken the language before the error
        throw;
    }
}

void TFormQuillView::menuFileClick() {
    if (openMenu(ViewerMenu::File)) {
        const bool canExtract = data_ != nullptr && ExtractOptions_ != nullptr;
        items_.at("mnuSave")->setEnabled(canExtract);
        items_.at("mnuExtractOptions")->setEnabled(canExtract);
    }
    // Whatever the menu's tag: the file may have changed since it last opened.
    items_.at("mnuSaveHtml")->setVisible(IsQuill());
}

void TFormQuillView::menuOptionsClick() { openMenu(ViewerMenu::Options); }

void TFormQuillView::mnuSeeAsClick() {
    items_.at("mnuViewAsQuill")->setVisible(IsQuill());
    items_.at("mnuViewAsText")->setVisible(true);
    items_.at("mnuViewAsHex")->setVisible(true);
}

void TFormQuillView::mnuViewAsTextClick() {
    bool complete = false;
    {
        // The block ends before the message appears, so the control is visible and focused again
        // behind it.
        HiddenWhileBuilt hidden(*RichEdit1);
        complete = ShowAsText(false);
    }
    // The text stays on screen: the message only warns about it.
    if (!complete)
        prompts().message(this, QString::fromUtf8(kApplicationTitle),
                          QString::fromStdString(MessageText(language_.captionLanguage, Msg::ZerosWarning)),
                          MessageIcon::None);
}

void TFormQuillView::mnuViewAsQuillClick() {
    bool shown = false;
    {
        HiddenWhileBuilt hidden(*RichEdit1);
        shown = ShowAsQuill();
    }
    // Thrown once the control is visible again; RunCommand, in which the menu commands run, shows
    // the error.
    if (!shown) throw QlwaError(NotQuillError(language_.captionLanguage));
}

void TFormQuillView::mnuViewAsHexClick() {
    HiddenWhileBuilt hidden(*RichEdit1);
    ShowAsHex();
}

void TFormQuillView::mnuWordWrapClick() {
    // The item's tick has already turned over when this runs.
    const bool wrap = items_.at("mnuWordWrap")->isChecked();
    RichEdit1->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

void TFormQuillView::mnuFontClick() {
    const auto font = prompts().chooseFont(this, RichEdit1->font());
    if (!font) return;
    // The cursor and selection are put back after the font change. A bold or italic choice styles
    // the present text view, but ResetView takes the style off for the next one.
    const QTextCursor selection = RichEdit1->textCursor();
    RichEdit1->setFont(*font);
    RichEdit1->setTextCursor(selection);
}

void TFormQuillView::mnuSaveClick() {
    // menuFileClick disables the item when the options or the data are absent, but only on
    // openings that bring new captions, so the state is tested again here.
    if (ExtractOptions_ == nullptr || FileHeader_ == nullptr || data_ == nullptr)
        throw QlwaError(MessageText(language_.captionLanguage, Msg::InternalError));
    const auto path = prompts().saveFile(this, fromQl(FileName_));
    if (!path) return;
    // Streams the file's bytes from data_, whichever view is on screen and wherever that view was
    // cut. The callback uses this window's data_, so the file must stay held until ExportFile
    // returns.
    ExtractOptions_->ExportFile(QFile::encodeName(*path).toStdString(), *FileHeader_,
                                [this](const DataSink& sink) { data_->Stream(sink); });
}

void TFormQuillView::mnuSaveHtmlClick() {
    // Documents come from the QL: the page reads them in its character set,
    // whatever the explorer shows, as ondrel-cli quill does by default.
    if (data_ == nullptr || !data_->DecodesAsQuill()) throw QlwaError(NotQuillError(language_.captionLanguage));
    const auto path = prompts().saveFile(this, fromUtf8(QuillPageFileName(FileName_, CurrentCharset)));
    if (!path) return;
    // The whole document, written as it is decoded.
    OutputFile out(QFile::encodeName(*path).toStdString());
    // The writer's sink refers to out, which is therefore declared first and destroyed last.
    QuillHtmlWriter page =
        QuillDocumentPageWriter([&](std::string_view piece) { out.Write(piece); }, FileName_, Charset::Ql);
    data_->QuillRuns([&](const QuillRun& run) { page.Add(run); });
    // Must come before Commit: it passes the last piece and the page's closing tags to the file.
    page.Finish();
    out.Commit();
}

void TFormQuillView::mnuExtractOptionsClick() {
    // Needs no file, only the options window that ViewFile hands over.
    if (ExtractOptions_ == nullptr) throw QlwaError(MessageText(language_.captionLanguage, Msg::InternalError));
    prompts().runModal(*ExtractOptions_);
}

// Ends the modal loop with result 1 and hides the window without destroying it, so it can show
// another file.
void TFormQuillView::mnuCloseClick() { done(1); }

namespace {

// The view is built before the window opens, so an error in building it leaves the window closed.
void showFirstView(TFormQuillView& viewer) {
    viewer.ShowFirstView();
    viewer.SetLanguage(CurrentLanguage);
    prompts().runModal(viewer);
}

}  // namespace

void ViewFile(TFormQuillView& viewer, TformExtract& options, const QdosHeader& header,
              std::span<const std::uint8_t> data) {
    // Set before the window runs, because the save and options commands throw without it.
    viewer.SetExtractOptions(&options);
    viewer.ShowFile(header, data);
    showFirstView(viewer);
}

void ViewFile(TFormQuillView& viewer, TformExtract& options, const QdosHeader& header, EntryData& data) {
    // The reader goes with the caller's container node: nothing may read
    // through it once the window is closed, however the viewing ends.
    struct Release {
        TFormQuillView& viewer;
        ~Release() { viewer.ReleaseFile(); }
    } release{viewer};
    viewer.SetExtractOptions(&options);
    viewer.ShowFile(header, data);
    showFirstView(viewer);
}

}  // namespace ondrel

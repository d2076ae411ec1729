/*
 * Drives the explorer window: a tree of opened containers, the menus, and the commands that act on
 * the selected node. A real item carries a node object; a plain item without one is the
 * placeholder of a node not yet listed. Expansion by hand, the filter and expand-all meet in
 * ExpandNode(), which swaps the placeholder for the children and marks the node when its listing
 * fails. Menu commands read the current item, so whatever starts one must select its node first.
 * They run through RunCommand(), and trouble in them is thrown.
 */
#include "browser/mainform.h"

#include <span>

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "browser/application.h"
#include "browser/captions.h"
#include "browser/charset_choice.h"
#include "browser/check_report.h"
#include "browser/error_context.h"
#include "browser/filterbar.h"
#include "browser/infoform.h"
#include "browser/menu_rules.h"
#include "browser/messages.h"
#include "browser/node_commands.h"
#include "browser/node_export.h"
#include "browser/node_names.h"
#include "browser/prompts.h"
#include "container/bilingual_error.h"
#include "container/charset.h"
#include "container/entry_data.h"
#include "container/error.h"
#include "container/source.h"
#include "extraction/extract.h"
#include "viewer/quill_vw.h"

namespace ondrel {

namespace {

constexpr const char* kTag = "Tag";

// An object without the property gives 0, since an invalid QVariant converts to that.
int tagOf(const QObject* object) { return object->property(kTag).toInt(); }

// Encoded the way the file system wants it. Text for messages is made with toStdString() instead,
// so the two are not interchangeable.
std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Set on a directory or container item whose last listing failed.
constexpr int kListingFailedRole = Qt::UserRole + 2;
// Set besides when the filter's listing failed: the next expansion lists the
// node again and so shows the error.
constexpr int kRelistRole = Qt::UserRole + 3;

// A directory's node (a container's is not: containers are only ever
// siblings of containers).
bool isFolder(const QTreeWidgetItem* item) {
    const TQlwaTreeViewNodeObject* object = NodeObjectOf(item);
    return object != nullptr && object->kind == TQlwaTreeViewNodeObject::kDirectory;
}

// Takes a capital letter: 'F' is 5 past 'A' and gives Key_A + 5, which is Key_F.
QKeySequence ctrlKey(char letter) { return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_A + (letter - 'A'))); }

}  // namespace

// --- Tree items

TQlwaTreeItem::TQlwaTreeItem(QTreeWidget* tree, std::unique_ptr<TQlwaTreeViewNodeObject> object)
    : QTreeWidgetItem(tree, kType), object_(std::move(object)) {
    // The object points back at its item, so both constructors have to set this.
    object_->treeNode = this;
}

TQlwaTreeItem::TQlwaTreeItem(QTreeWidgetItem* parent, std::unique_ptr<TQlwaTreeViewNodeObject> object)
    : QTreeWidgetItem(parent, kType), object_(std::move(object)) {
    object_->treeNode = this;
}

// The children are detached together, then deleted one at a time. This body runs before the
// members are destroyed, so a node's children are gone before its own object_.
TQlwaTreeItem::~TQlwaTreeItem() {
    for (QTreeWidgetItem* child : takeChildren()) {
        const std::unique_ptr<QTreeWidgetItem> owned(child);
    }
}

// Compares by the tree's current sort column; an item outside a tree compares by name. In slot
// order folders get no precedence, as that order is the listing's own.
bool TQlwaTreeItem::operator<(const QTreeWidgetItem& other) const {
    const QTreeWidget* tree = treeWidget();
    const int column = tree != nullptr ? tree->sortColumn() : kColumnName;
    if (column != kColumnSlot) {
        // Folders come first whichever way the column sorts: a descending
        // sort asks "other < this", so the answer turns with the order.
        const bool mineFolder = isFolder(this);
        const bool theirsFolder = isFolder(&other);
        if (mineFolder != theirsFolder) {
            const bool descending = tree != nullptr && tree->header()->sortIndicatorOrder() == Qt::DescendingOrder;
            // Take folder F and file x in a descending sort: to put F first the sort asks x < F.
            // mineFolder is false and theirsFolder true, so the answer is true and F stays on top.
            return descending ? theirsFolder : mineFolder;
        }
    }
    if (column == kColumnName) {
        // Case is ignored at first and only breaks ties, so that BOOT and boot still have a fixed
        // order, BOOT first.
        const int order = text(kColumnName).compare(other.text(kColumnName), Qt::CaseInsensitive);
        if (order != 0) return order < 0;
        return text(kColumnName) < other.text(kColumnName);
    }
    // Numbers are compared where both cells have one: 9 comes before 10, while as text the two
    // would stand the other way round. If either has no key, Qt's own comparison decides.
    const std::optional<qint64> mine = NodeSortKey(*this, column);
    const std::optional<qint64> theirs = NodeSortKey(other, column);
    if (mine && theirs) return *mine < *theirs;
    return QTreeWidgetItem::operator<(other);
}

bool ListingFailed(const QTreeWidgetItem* item) {
    return item != nullptr && item->data(0, kListingFailedRole).toBool();
}

// Placeholders are plain items of another type, so they give null just as a null item does. The
// type test is what makes the static_cast valid.
TQlwaTreeViewNodeObject* NodeObjectOf(const QTreeWidgetItem* item) {
    if (item == nullptr || item->type() != TQlwaTreeItem::kType) return nullptr;
    return static_cast<const TQlwaTreeItem*>(item)->object();
}

// A single child without an object is the placeholder, so the node is unlisted. A listed directory
// that is empty has no child and gives Listed(0); one with a single real entry gives Listed(1).
// item must not be null.
NodeListing ListingOf(const QTreeWidgetItem* item) {
    if (item->childCount() == 1 && NodeObjectOf(item->child(0)) == nullptr) return NodeListing::Unlisted();
    return NodeListing::Listed(item->childCount());
}

TQlwaTreeView::TQlwaTreeView(QWidget* parent) : QTreeWidget(parent) {}

// A right press is kept from Qt and only moves the current item. The popup's rules and commands
// read that item, so it has to be right before the menu opens.
void TQlwaTreeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    // Over a node the node becomes the selected one; over empty space the
    // selection stays.
    if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) setCurrentItem(item);
    event->accept();
}

QString TQlwaTreeView::emptyHint() const {
    if (topLevelItemCount() > 0) return {};
    return QString::fromStdString(EmptyTreeHint(CurrentLanguage));
}

void TQlwaTreeView::paintEvent(QPaintEvent* event) {
    QTreeWidget::paintEvent(event);
    // Painted after the view has drawn itself, and on the viewport, which is where the contents of
    // a scroll area appear.
    const QString hint = emptyHint();
    if (hint.isEmpty()) return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, hint);
}

// Qt's view has its own answer to the asterisk, expanding the subtree, so the key is caught first
// and given to the callback. With no current item or no callback set, it goes to Qt as usual.
void TQlwaTreeView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Asterisk && currentItem() != nullptr && expandAllPressed) {
        expandAllPressed(currentItem());
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem() != nullptr && enterPressed) {
        enterPressed(currentItem());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TQlwaTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A node whose listing failed lists again rather than folding: the
    // view's own toggle would undo the expansion the new listing makes.
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && ListingFailed(item)) {
        // mnuTvDblClick() acts on the current item and ignores the one in the signal, so the item
        // is made current before the signal goes out.
        setCurrentItem(item);
        Q_EMIT itemDoubleClicked(item, columnAt(event->position().toPoint().x()));
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

std::unique_ptr<QMimeData> TQlwaTreeView::dragMimeData(const QList<QTreeWidgetItem*>& items) const {
    if (!dragData) return nullptr;
    return dragData(items);
}

void TQlwaTreeView::startDrag(Qt::DropActions) {
    std::unique_ptr<QMimeData> mime = dragMimeData(selectedItems());
    // No data means nothing to drag: either no dragData is set or it gave none.
    if (!mime) return;
    // Only ever a copy: a move would take the nodes out of the tree.
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the data, hence release(). The drag object itself is deleted by Qt.
    drag->setMimeData(mime.release());
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// --- The window

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), TreeView1(new TQlwaTreeView(this)) {
    // Set before the filter bar is built, as its constructor takes its captions from
    // CurrentLanguage.
    CurrentLanguage = kEnglish;
    ApplyToolkitLanguage(kEnglish);
    CurrentCharset = Charset::Windows1252;
    setObjectName("Form1");
    setWindowTitle(kApplicationTitle);
    resize(565, 453);
    FitToScreen(*this);
    setAcceptDrops(true);

    TreeView1->setObjectName("TreeView1");
    TreeView1->setColumnCount(kColumnCount);
    TreeView1->setIndentation(19);
    // Every row is one line high: the view need not measure rows to scroll.
    TreeView1->setUniformRowHeights(true);
    TreeView1->setColumnWidth(kColumnName, 240);
    TreeView1->setColumnWidth(kColumnType, 90);
    TreeView1->setColumnWidth(kColumnSize, 75);
    // Slot order until a column's header is clicked. The view never sorts
    // by itself: children arrive in slot order, and a column's sort is
    // applied once per listing (a sorting view would sort the whole tree
    // again for every child added).
    TreeView1->setColumnHidden(kColumnSlot, true);
    TreeView1->setSortingEnabled(false);
    TreeView1->header()->setSectionsClickable(true);
    TreeView1->header()->setSortIndicator(kColumnSlot, Qt::AscendingOrder);
    TreeView1->header()->setSortIndicatorShown(false);
    connect(TreeView1->header(), &QHeaderView::sectionClicked, this, [this](int column) { sortClick(column); });
    TreeView1->setTextElideMode(Qt::ElideMiddle);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView1->setDragEnabled(true);
    TreeView1->setDragDropMode(QAbstractItemView::DragOnly);
    dragExport_ = std::make_unique<DragExport>();
    TreeView1->dragData = [this](const QList<QTreeWidgetItem*>& items) {
        std::unique_ptr<QMimeData> mime;
        // mime stays null while the extraction window is not set, and startDrag() then begins
        // nothing. The options are asked for at each drag rather than kept from an earlier one.
        if (formExtract_ != nullptr) RunCommand([&] { mime = dragExport_->Build(items, formExtract_->Options()); });
        return mime;
    };

    // The filter box sits above the tree; hidden, it leaves the tree the
    // whole client area.
    auto* client = new QWidget(this);
    client->setObjectName("ClientArea");
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Built ahead of buildMenus(), which ends by setting captions, those of this bar among them.
    FilterBar = new TFilterBar(
        TreeView1, [this](QTreeWidgetItem* node) { listForFilter(node); }, client);
    column->addWidget(FilterBar);
    column->addWidget(TreeView1);
    setCentralWidget(client);
    auto* filterKey = new QAction(this);
    filterKey->setObjectName("ShortcutFilter");
    filterKey->setShortcut(ctrlKey('F'));
    filterKey->setShortcutContext(Qt::WindowShortcut);
    addAction(filterKey);
    connect(filterKey, &QAction::triggered, FilterBar, &TFilterBar::open);

    buildMenus();
    // Qt calls the slots of a signal in the order they were connected. buildMenus() has already
    // connected the handler that switches CurrentCharset, so refilter() finds the new set;
    // connected before it, the filter would search with the old one.
    if (auto* charset = findChild<QAction*>("mnuLangQlCharset")) {
        connect(charset, &QAction::triggered, FilterBar, &TFilterBar::refilter);
    }

    connect(TreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // Expand-all and the filter list what they expand themselves.
        if (FilterBar->applyingResult() || expandingAll_) return;
        // Expansion from code raises this signal as well, so TreeView1Enter() and retryListing()
        // also come through here.
        RunCommand([&] { TreeView1Expanding(item); });
    });
    TreeView1->enterPressed = [this](QTreeWidgetItem* item) { RunCommand([&] { TreeView1Enter(item); }); };
    TreeView1->expandAllPressed = [this](QTreeWidgetItem* item) { RunCommand([&] { ExpandAllBelow(item); }); };
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem*, int) { RunCommand([&] { mnuTvDblClick(); }); });
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupTreeView->popup(TreeView1->viewport()->mapToGlobal(pos)); });
}

TForm1::~TForm1() = default;

// The windows are held as plain pointers and may be null: mnuTvInfoClick() and mnuCheckQWLAClick()
// then return without a report.
void TForm1::setSecondaryWindows(TFormInfo* info, TFormQuillView* viewer, TformExtract* extract) {
    formInfo_ = info;
    formQuillView_ = viewer;
    formExtract_ = extract;
}

// The object name is the key by which setCaptions() finds the item later, so no text is set here.
QAction* TForm1::addMenuItem(QMenu* menu, const char* objectName, int tag) {
    auto* action = new QAction(menu);
    action->setObjectName(objectName);
    action->setProperty(kTag, tag);
    menu->addAction(action);
    return action;
}

void TForm1::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");

    // None gives a null handler, which wire() skips, so the item does nothing when chosen. A new
    // MenuCommand needs its case here, or its item stays inert in the same way.
    auto commandOf = [this](MenuCommand command) -> void (TForm1::*)() {
        switch (command) {
            case MenuCommand::Open: return &TForm1::mnuOpenClick;
            case MenuCommand::CloseContainer: return &TForm1::mnuCloseQWLAClick;
            case MenuCommand::CheckContainer: return &TForm1::mnuCheckQWLAClick;
            case MenuCommand::Info: return &TForm1::mnuTvInfoClick;
            case MenuCommand::View: return &TForm1::mnuTvViewClick;
            case MenuCommand::ExtractOptions: return &TForm1::mnuExtractOptionsClick;
            case MenuCommand::Extract: return &TForm1::mnuTvExtractClick;
            case MenuCommand::ExtractFolder: return &TForm1::mnuExtractFolderClick;
            case MenuCommand::ExtractZip: return &TForm1::mnuExtractZipClick;
            case MenuCommand::Quit: return &TForm1::mnuQuitClick;
            case MenuCommand::None: break;
        }
        return nullptr;
    };
    auto wire = [this](QAction* action, void (TForm1::*handler)()) {
        if (handler == nullptr) return;
        connect(action, &QAction::triggered, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); });
    };
    // The menus show the shortcuts; the keys themselves are taken by the
    // window's own actions below, so that exactly one action answers each.
    auto addItems = [&](QMenu* menu, std::span<const MenuItemSpec> items) {
        for (const MenuItemSpec& row : items) {
            QAction* action = addMenuItem(menu, row.objectName, row.tag);
            action->setSeparator(row.separator);
            if (row.shortcut != 0) {
                action->setShortcut(ctrlKey(row.shortcut));
                action->setShortcutContext(Qt::WidgetShortcut);
            }
            wire(action, commandOf(row.command));
        }
    };

    menuFile = bar->addMenu(QString());
    menuFile->setObjectName("menuFile");
    addItems(menuFile, FileMenuItems());
    connect(menuFile, &QMenu::aboutToShow, this, [this] { RunCommand([&] { menuFileClick(); }); });

    menuLang = bar->addMenu(QString::fromUtf8(kLanguageMenuCaption));
    menuLang->setObjectName("menuLang");
    for (auto [name, caption, tag] : {std::tuple{"mnuLangFrancais", kFrenchItemCaption, kFrenchItemTag},
                                      std::tuple{"mnuLangEnglish", kEnglishItemCaption, kEnglishItemTag}}) {
        // The tag is what mnuLangSubClick() turns into a language. A click also flips the item's
        // own check mark; menuLangClick() sets both marks right each time the menu opens.
        QAction* action = addMenuItem(menuLang, name, tag);
        action->setText(QString::fromUtf8(caption));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, action] { RunCommand([&] { mnuLangSubClick(action); }); });
    }
    // The character set of QL names and texts: on or off, whatever the language.
    menuLang->addSeparator()->setObjectName("N7");
    QAction* qlCharset = addMenuItem(menuLang, "mnuLangQlCharset", -1);
    qlCharset->setCheckable(true);
    connect(qlCharset, &QAction::triggered, this, [this] { RunCommand([&] { mnuLangQlCharsetClick(); }); });
    connect(menuLang, &QMenu::aboutToShow, this, [this] { RunCommand([&] { menuLangClick(); }); });

    mnuAbout = bar->addMenu(QString());
    mnuAbout->setObjectName("mnuAbout");
    wire(addMenuItem(mnuAbout, "mnuAboutProgram", 0), &TForm1::mnuAboutProgramClick);
    wire(addMenuItem(mnuAbout, "mnuAboutAuthor", 0), &TForm1::mnuAboutAuthorClick);

    PopupTreeView = new QMenu(this);
    PopupTreeView->setObjectName("PopupTreeView");
    addItems(PopupTreeView, PopupMenuItems());
    connect(PopupTreeView, &QMenu::aboutToShow, this, [this] { RunCommand([&] { PopupTreeViewPopup(); }); });

    // Ctrl+I, Ctrl+V and Ctrl+S reach their commands whatever the selected
    // node, as the popup's items would: hidden or disabled menu items do not
    // take keys, so these live on the window itself, with Ctrl+O (open) and
    // Ctrl+Q (quit).
    for (auto [name, letter, command] :
         {std::tuple{"ShortcutOpen", 'O', MenuCommand::Open}, std::tuple{"ShortcutQuit", 'Q', MenuCommand::Quit},
          std::tuple{"ShortcutInfo", 'I', MenuCommand::Info}, std::tuple{"ShortcutView", 'V', MenuCommand::View},
          std::tuple{"ShortcutExtract", 'S', MenuCommand::Extract}}) {
        auto* action = new QAction(this);
        action->setObjectName(name);
        action->setShortcut(ctrlKey(letter));
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        wire(action, commandOf(command));
    }

    // The captions stored with the window are French; the first showing
    // applies those of the language in force.
    setCaptions(kFrench);
}

QTreeWidgetItem* TForm1::selectedNode() const { return TreeView1->currentItem(); }

// --- Captions and languages

void TForm1::ApplyCaptions() { setCaptions(CurrentLanguage); }

// Looks up each caption's object name, among the menus first and then among the actions; a name
// that fits neither is passed over. The menus must exist by then, which is why buildMenus() calls
// this at its end.
void TForm1::setCaptions(std::uint8_t language) {
    for (const Caption& c : MainWindowCaptions(language)) {
        const QString name = QString::fromStdString(c.objectName);
        const QString text = QString::fromStdString(c.text);
        if (auto* menu = findChild<QMenu*>(name)) {
            menu->setTitle(text);
        } else if (auto* action = findChild<QAction*>(name)) {
            action->setText(text);
        }
    }
    if (FilterBar != nullptr) FilterBar->applyCaptions(language);
    // Each activation of the window comes through here, so the column texts are redone only when
    // the language differs from the one last applied to them. A code that is neither French nor
    // English leaves the columns as they are.
    if (language != columnsLanguage_ && (language == kFrench || language == kEnglish)) {
        columnsLanguage_ = language;
        RetextColumns(*TreeView1, language);
        TreeView1->viewport()->update();  // the empty tree's hint
    }
}

void TForm1::FormActivate() { ApplyCaptions(); }

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) RunCommand([&] { FormActivate(); });
    return QMainWindow::event(event);
}

void TForm1::showEvent(QShowEvent* event) {
    RunCommand([&] { ApplyCaptions(); });
    QMainWindow::showEvent(event);
}

void TForm1::menuLangClick() {
    auto* french = findChild<QAction*>("mnuLangFrancais");
    auto* english = findChild<QAction*>("mnuLangEnglish");
    // Both marks come off before one is set, so a language code that is neither leaves none
    // checked.
    french->setChecked(false);
    english->setChecked(false);
    if (CurrentLanguage == kFrench) french->setChecked(true);
    if (CurrentLanguage == kEnglish) english->setChecked(true);
    findChild<QAction*>("mnuLangQlCharset")->setChecked(CurrentCharset == Charset::Ql);
}

void TForm1::mnuLangQlCharsetClick() {
    // Worked out from CurrentCharset and not from the item's check mark, which Qt has already
    // flipped when this runs. setChecked() then aligns the mark; it does not emit triggered, so it
    // cannot call this handler again.
    CurrentCharset = CurrentCharset == Charset::Ql ? Charset::Windows1252 : Charset::Ql;
    findChild<QAction*>("mnuLangQlCharset")->setChecked(CurrentCharset == Charset::Ql);
    RecaptionTree(*TreeView1);
}

void TForm1::mnuLangSubClick(QObject* sender) {
    auto* item = qobject_cast<QAction*>(sender);
    if (item == nullptr) return;
    CurrentLanguage = LanguageOfTag(tagOf(item));
    ApplyToolkitLanguage(CurrentLanguage);
    ApplyCaptions();
}

// --- Menu rules

void TForm1::menuFileClick() {
    // Worked out at each opening of the menu, as the selection may have changed since the last.
    // Items that do not apply are greyed here, while the popup hides them.
    const int mask = SelectionMask(NodeObjectOf(selectedNode()));
    for (QAction* item : menuFile->actions()) item->setEnabled(IsItemOn(tagOf(item), mask));
}

void TForm1::PopupTreeViewPopup() {
    const int mask = SelectionMask(NodeObjectOf(selectedNode()));
    for (QAction* item : PopupTreeView->actions()) item->setVisible(IsItemOn(tagOf(item), mask));
}

// --- Containers and lazy listing

void TForm1::mnuOpenClick() {
    const std::optional<QString> path = prompts().openFile(this);
    if (!path) return;
    OpenContainer(*path);
}

// Adds one file as a top-level node. The stream and the node object are made before the item, so
// an exception from either leaves the tree without a new row. Ownership passes along: the object
// is given the stream, and the item the object.
void TForm1::OpenContainer(const QString& path) {
    const ErrorContextScope scope({path.toStdString(), {}});
    std::unique_ptr<ByteSource> stream = FileSource::open(localPath(path));
    if (!stream) throw QlwaError(CurrentMessage(Msg::UnableToOpen));
    auto object = std::make_unique<TQlwaTreeViewNodeObject>(std::move(stream));
    auto* item = new TQlwaTreeItem(TreeView1, std::move(object));
    // The caption is the whole path; on screen a long one loses its middle,
    // and the tooltip shows it whole.
    item->setText(0, path);
    item->setToolTip(0, path);
    SetContainerColumns(*item, item->object()->ContainerMedium().Kind());
    // Slots are not reused. If containers were opened as 4 and 5 and the first is then closed, the
    // next one gets 6 and still comes last in slot order.
    SetNodeSlot(*item, containersOpened_++);
    new QTreeWidgetItem(item);  // the placeholder
    // The new container is the selected node, in view.
    TreeView1->setCurrentItem(item);
    TreeView1->scrollToItem(item);
}

void TForm1::mnuCloseQWLAClick() {
    QTreeWidgetItem* item = selectedNode();
    const TQlwaTreeViewNodeObject* object = NodeObjectOf(item);
    if (object == nullptr || object->kind != TQlwaTreeViewNodeObject::kContainer) return;
    const int index = TreeView1->indexOfTopLevelItem(item);
    if (index < 0) return;
    // takeTopLevelItem() gives up the tree's ownership, so the unique_ptr deletes the item at the
    // end of the scope, and its children and their node objects with it.
    std::unique_ptr<QTreeWidgetItem> closed(TreeView1->takeTopLevelItem(index));
}

void TForm1::TreeView1Expanding(QTreeWidgetItem* node) {
    if (NodeObjectOf(node) == nullptr) {
        // An item without an object has nothing to list, so it is folded again before the message
        // appears.
        TreeView1->collapseItem(node);
        prompts().message(this, kApplicationTitle, QString::fromStdString(NullNodeDataText()), MessageIcon::None);
        return;
    }
    ExpandNode(node);
}

// Lists a node's children once. A lone placeholder means not yet listed: it is removed and the
// listing runs. A node with real children, or with none, returns at once. A failed node that kept
// 3 children is therefore left alone by a plain expansion; it is emptied and listed again only
// when again is set, as retryListing() does, or when listForFilter() left kRelistRole on it.
void TForm1::ExpandNode(QTreeWidgetItem* node, bool again) {
    TQlwaTreeViewNodeObject* object = NodeObjectOf(node);
    if (object == nullptr) return;
    const ErrorContextScope scope(NodeErrorContext(node));
    if (ListingFailed(node) && (again || node->data(0, kRelistRole).toBool())) {
        // The last listing failed: this one starts again from the top.
        node->setData(0, kRelistRole, QVariant());
        // takeChildren() hands over ownership, so each item is deleted here. Left in place, the
        // old children would stand beside the same ones listed anew.
        for (QTreeWidgetItem* child : node->takeChildren()) const std::unique_ptr<QTreeWidgetItem> gone(child);
    } else if (node->childCount() != 1 || NodeObjectOf(node->child(0)) != nullptr) {
        return;
    } else {
        const std::unique_ptr<QTreeWidgetItem> placeholder(node->takeChild(0));
    }
    const LongListing busy;
    // The children that came, in order, whatever the listing's end.
    const auto sorted = qScopeGuard([this, node] { sortListed(node); });
    // Each child joins the tree as soon as it is built, so that those built
    // before a read error stay; the node itself then says what stopped its
    // listing (a chain that loops ends in bounded rows and this), and stays
    // expandable: expanding it again, Enter or a double click list it again.
    try {
        listChildren(node, *object);
    } catch (const std::exception& error) {
        node->setData(0, kListingFailedRole, true);
        node->setToolTip(0, QString::fromStdString(ErrorTextIn(error, CurrentLanguage)));
        node->setIcon(0, TreeView1->style()->standardIcon(QStyle::SP_MessageBoxWarning));
        // With no child at all the node would lose its arrow and pass for a listed, empty
        // directory. The placeholder makes it unlisted again, so even a plain expansion tries once
        // more.
        if (node->childCount() == 0) new QTreeWidgetItem(node);
        // The mark stays on the node, while the error goes on to the caller, which decides how it
        // is shown.
        throw;
    }
    // This listing succeeded where an earlier one had failed, so the warning comes off. A
    // top-level node gets its path back as the tooltip, from the caption OpenContainer() gave it;
    // a node below has none.
    if (node->data(0, kListingFailedRole).toBool()) {
        node->setData(0, kListingFailedRole, QVariant());
        node->setToolTip(0, node->parent() == nullptr ? node->text(0) : QString());
        RestoreNodeIcon(*node);
    }
}

// If ExpandNode() throws, the expansion below is not reached. Otherwise setExpanded() on a folded
// node raises itemExpanded and leads to ExpandNode() a second time, now without again: the node
// counts as listed by then, and the call returns.
void TForm1::retryListing(QTreeWidgetItem* node) {
    ExpandNode(node, true);
    node->setExpanded(true);
}

void TForm1::listChildren(QTreeWidgetItem* node, TQlwaTreeViewNodeObject& object) {
    ListNodeChildren(object, [this, node](ListedChild listed) {
        // Read before the next line moves the object into the item, which leaves listed.object
        // empty.
        const bool directory = listed.object->kind == TQlwaTreeViewNodeObject::kDirectory;
        auto* child = new TQlwaTreeItem(node, std::move(listed.object));
        SetNodeName(*child, listed.caption);
        // The entry index serves as the slot, to which sortClick() goes back when column sorting
        // is switched off.
        SetNodeSlot(*child, child->object()->entryIndex);
        if (const std::optional<QdosHeader> entry = child->object()->EntryHeader()) SetNodeEntry(*child, *entry);
        const std::string& refusal = child->object()->listingRefusal;
        if (!refusal.empty()) {
            // Not listed, and so without a placeholder: the node says why.
            child->setToolTip(0, QString::fromStdString(refusal));
            child->setIcon(0, TreeView1->style()->standardIcon(QStyle::SP_MessageBoxWarning));
        } else if (directory) {
            // The placeholder gives a directory its arrow and marks it as not listed. Other nodes
            // get none, so they show no arrow.
            new QTreeWidgetItem(child);
        }
    });
}

// Presents the tree widget as the NodeTree that the filter and expand-all walk. The list function
// makes the difference between them: listForFilter() for the one, ExpandNode() for the other.
TreeItems::TreeItems(QTreeWidget* tree, std::function<void(QTreeWidgetItem*)> list)
    : tree_(tree), list_(std::move(list)) {}

std::vector<NodeTree::Node> TreeItems::Roots() {
    std::vector<Node> out;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) out.push_back(tree_->topLevelItem(i));
    return out;
}

void TreeItems::List(Node node) { list_(ItemOf(node)); }

// A copy of the children as they are now. Listing a node changes them, so a copy taken before
// List() is out of date after it. An unlisted node gives its placeholder, for which Object()
// returns null.
std::vector<NodeTree::Node> TreeItems::Children(Node node) {
    QTreeWidgetItem* item = ItemOf(node);
    std::vector<Node> out;
    for (int i = 0; i < item->childCount(); ++i) out.push_back(item->child(i));
    return out;
}

const TQlwaTreeViewNodeObject* TreeItems::Object(Node node) { return NodeObjectOf(ItemOf(node)); }

void TreeItems::Expand(Node node) { ItemOf(node)->setExpanded(true); }

// Failures come back in the summary with their nodes, so that a bad directory is reported after
// the walk instead of by an error box in the middle of it.
void TForm1::ExpandAllBelow(QTreeWidgetItem* node) {
    if (node == nullptr) return;
    const LongListing busy;
    // It may take seconds on a big tree: the pointer says so meanwhile.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    expandingAll_ = true;
    // Runs on an exception too. A flag left up would keep later expansions by hand from listing
    // their nodes.
    const auto done = qScopeGuard([this] {
        expandingAll_ = false;
        QApplication::restoreOverrideCursor();
    });
    TreeItems items(TreeView1, [this](QTreeWidgetItem* item) { ExpandNode(item); });
    const ExpansionSummary summary = ExpandSubtree(items, node);
    if (summary.errors.empty()) return;
    std::vector<ContextError> errors;
    for (const auto& failure : summary.errors) {
        errors.push_back({NodeErrorContext(TreeItems::ItemOf(failure.node)), failure.message});
    }
    // One box for the whole walk: the first message heads it, and the lines for the collected
    // failures go with it.
    ShowError(errors.front().message, ContextErrorLines(errors));
}

// NextTreeSort() derives the new state from the present one and the clicked column; a negative
// column means that no column sorts. sortItems() also sets the header's indicator, whose order
// TQlwaTreeItem::operator< reads to keep folders on top.
void TForm1::sortClick(int column) {
    sort_ = NextTreeSort(sort_, column);
    QHeaderView* header = TreeView1->header();
    if (sort_.column < 0) {
        // Sorting by the hidden slot column undoes a column sort: containers return to the order
        // of opening, nodes below them to their entry index.
        TreeView1->sortItems(kColumnSlot, Qt::AscendingOrder);
        header->setSortIndicatorShown(false);
        return;
    }
    TreeView1->sortItems(sort_.column, sort_.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
}

// Sorts the children of this node alone, so listing one directory does not reorder the rest of the
// tree. The order passed is the one sortClick() gave the header, and operator< relies on the two
// being equal.
void TForm1::sortListed(QTreeWidgetItem* node) {
    if (sort_.column < 0) return;  // slot order is the order of listing
    node->sortChildren(sort_.column, sort_.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// The filter collects errors for its bar, so the exception is passed on. The mark makes the next
// ExpandNode() start from the top even when some children came; without it, that call would return
// because the node has real children.
void TForm1::listForFilter(QTreeWidgetItem* node) {
    try {
        ExpandNode(node);
    } catch (...) {
        node->setData(0, kRelistRole, true);
        throw;
    }
}

// --- Node commands

void TForm1::mnuTvInfoClick() {
    QTreeWidgetItem* item = selectedNode();
    const ErrorContextScope scope(NodeErrorContext(item));
    const TQlwaTreeViewNodeObject* object = NodeObjectOf(item);
    if (object == nullptr || formInfo_ == nullptr) return;
    formInfo_->ClearText();
    // Tells the report whether the children are known yet, so that a placeholder is not counted as
    // an entry.
    const NodeListing listing = ListingOf(item);
    if (object->kind == TQlwaTreeViewNodeObject::kContainer) {
        ContainerReport(*formInfo_, *object, listing, CurrentCharset);
    } else {
        FileReport(*formInfo_, *object, listing);
    }
    formInfo_->FitReport(false);
    prompts().runModal(*formInfo_);
}

void TForm1::mnuCheckQWLAClick() {
    const ErrorContextScope scope(NodeErrorContext(selectedNode()));
    const TQlwaTreeViewNodeObject* object = NodeObjectOf(selectedNode());
    if (object == nullptr || object->kind != TQlwaTreeViewNodeObject::kContainer || formInfo_ == nullptr) return;
    // The check's caption is its own: the reports find the window's caption
    // as they left it.
    const QString caption = formInfo_->windowTitle();
    ContainerCheckReport(*formInfo_, *object, CurrentCharset);
    // Wide mode wraps long lines at the window's edge, where the information reports stay
    // unwrapped at the fixed size.
    formInfo_->FitReport(true);
    prompts().runModal(*formInfo_);
    formInfo_->setWindowTitle(caption);
}

void TForm1::mnuTvViewClick() {
    QTreeWidgetItem* item = selectedNode();
    const ErrorContextScope scope(NodeErrorContext(item));
    const TQlwaTreeViewNodeObject* object = NodeObjectOf(item);
    if (object == nullptr) return;
    const QdosHeader header = CheckedFileHeader(*object);
    if (formQuillView_ == nullptr || formExtract_ == nullptr) return;
    // The entry is found by its ref in the container's medium, and its data is read with the same
    // header that is passed to the viewer.
    EntryData entryData(object->ContainerMedium(), {header, object->entry.ref});
    ViewFile(*formQuillView_, *formExtract_, header, entryData);
}

void TForm1::mnuTvDblClick() {
    // The tree itself expands and collapses on a double click.
    QTreeWidgetItem* node = selectedNode();
    if (ListingFailed(node)) {
        retryListing(node);
        return;
    }
    // ToggleExpansion does nothing here because Qt has already opened or folded the node; a second
    // toggle would undo it. TreeView1Enter() gets no such help and toggles the node itself.
    switch (ActivationOf(NodeObjectOf(node))) {
        case NodeActivation::View: mnuTvViewClick(); break;
        case NodeActivation::ShowRefusal: showRefusal(node); break;
        case NodeActivation::ToggleExpansion:
        case NodeActivation::None: break;
    }
}

void TForm1::TreeView1Enter(QTreeWidgetItem* node) {
    // Asked first, or Enter would merely fold or open a node whose listing broke off instead of
    // trying it again.
    if (ListingFailed(node)) {
        retryListing(node);
        return;
    }
    switch (ActivationOf(NodeObjectOf(node))) {
        // Opening raises itemExpanded, and a node not yet listed is listed from there.
        case NodeActivation::ToggleExpansion: node->setExpanded(!node->isExpanded()); break;
        case NodeActivation::View: mnuTvViewClick(); break;
        case NodeActivation::ShowRefusal: showRefusal(node); break;
        case NodeActivation::None: break;
    }
}

// The refusal is thrown, so it takes the same way as other command errors. It is the text
// listChildren() put into the node's tooltip; node must carry an object.
void TForm1::showRefusal(QTreeWidgetItem* node) {
    const ErrorContextScope scope(NodeErrorContext(node));
    throw QlwaError(NodeObjectOf(node)->listingRefusal);
}

void TForm1::mnuTvExtractClick() {
    QTreeWidgetItem* item = selectedNode();
    const ErrorContextScope scope(NodeErrorContext(item));
    const TQlwaTreeViewNodeObject* object = NodeObjectOf(item);
    if (object == nullptr || formExtract_ == nullptr) return;
    // Obtained before the prompt, so that an exception from it comes before the user is asked for
    // a file name.
    const QdosHeader header = CheckedFileHeader(*object);
    const std::optional<QString> target = prompts().saveFile(this, item->text(0));
    // Cancelled: no target file has been touched yet.
    if (!target) return;
    EntryData entryData(object->ContainerMedium(), {header, object->entry.ref});
    formExtract_->ExportFile(localPath(*target), header, entryData);
}

void TForm1::mnuExtractFolderClick() {
    const ErrorContextScope scope(NodeErrorContext(selectedNode()));
    const TQlwaTreeViewNodeObject* object = NodeObjectOf(selectedNode());
    if (object == nullptr || formExtract_ == nullptr) return;
    // Other kinds of node have no tree below them to extract, so the command ends quietly.
    if (object->kind != TQlwaTreeViewNodeObject::kContainer && object->kind != TQlwaTreeViewNodeObject::kDirectory) {
        return;
    }
    RunFolderExtraction(this, *object, formExtract_->Options(), formInfo_);
}

void TForm1::mnuExtractZipClick() {
    QTreeWidgetItem* item = selectedNode();
    const TQlwaTreeViewNodeObject* object = NodeObjectOf(item);
    if (object == nullptr) return;
    RunZipExtraction(this, *object, item->text(0), formInfo_);
}

void TForm1::mnuExtractOptionsClick() { runExtractOptions(); }

void TForm1::runExtractOptions() {
    // The options stay with the window itself; drags and folder extraction ask it for them through
    // Options().
    if (formExtract_ != nullptr) prompts().runModal(*formExtract_);
}

// --- About and Quit

void TForm1::mnuAboutProgramClick() {
    prompts().message(this, kApplicationTitle, QString::fromStdString(CurrentMessage(Msg::AboutProgram)),
                      MessageIcon::None);
}

void TForm1::mnuAboutAuthorClick() {
    prompts().message(this, kApplicationTitle, QString::fromUtf8(kAboutAuthorText), MessageIcon::None);
}

void TForm1::mnuQuitClick() { close(); }

// --- Drag and drop

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    // Nodes dragged out of the tree are files for other programs, not
    // containers to open.
    if (event->source() != nullptr || !mime->hasUrls()) return;
    for (const QUrl& url : mime->urls()) {
        // One URL that is not a local file refuses the whole drag, so a mixed selection is not
        // opened in part.
        if (!url.isLocalFile()) return;
    }
    event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    // Each file is a command of its own, taken in the order of the list. An opened container
    // becomes the current node, so the last one that opens ends up selected.
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) RunCommand([&] { OpenContainer(url.toLocalFile()); });
    }
}

}  // namespace ondrel

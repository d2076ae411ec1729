// The explorer's main window: the tree of open containers, the File,
// Language and About menus, the tree's popup menu, and the commands that act
// on the selected node.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QMainWindow>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "browser/node_columns.h"
#include "browser/node_object.h"
#include "browser/reports.h"

class QMenu;
class QAction;
class QMimeData;

namespace ondrel {

class TFormInfo;
class TFormQuillView;
class TformExtract;
class TFilterBar;
class DragExport;

// A tree item that owns the node object it carries. Its children go before
// its object, since they read through it.
class TQlwaTreeItem : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 1;

    TQlwaTreeItem(QTreeWidget* view, std::unique_ptr<TQlwaTreeViewNodeObject> object);
    TQlwaTreeItem(QTreeWidgetItem* parent, std::unique_ptr<TQlwaTreeViewNodeObject> object);
    ~TQlwaTreeItem() override;

    TQlwaTreeViewNodeObject* object() const { return object_.get(); }

    // Siblings sort by the number behind Size, Date and the slot order, and
    // by their text in the other columns.
    bool operator<(const QTreeWidgetItem& other) const override;

private:
    std::unique_ptr<TQlwaTreeViewNodeObject> object_;
};

// Whether the last listing of a container or directory item failed: the
// item shows a warning icon and the error in its tooltip, and expanding it,
// Enter or a double click list it again.
bool ListingFailed(const QTreeWidgetItem* item);

// The node object an item carries; nothing for no item or a placeholder.
TQlwaTreeViewNodeObject* NodeObjectOf(const QTreeWidgetItem* item);

// Whether a directory or container item has been listed, and how many
// children it has.
NodeListing ListingOf(const QTreeWidgetItem* item);

// The tree of the main window: a right click selects the node under the
// pointer before the popup menu shows. Dragging nodes out hands other
// programs the data dragData makes of them, as a copy.
class TQlwaTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TQlwaTreeView(QWidget* parent);

    // Enter or Return on the current item.
    std::function<void(QTreeWidgetItem*)> enterPressed;
    // The '*' key on a node (Qt's own expand-all would list without bound).
    std::function<void(QTreeWidgetItem*)> expandAllPressed;

    // The data of a drag of items; nothing starts no drag.
    std::function<std::unique_ptr<QMimeData>(const QList<QTreeWidgetItem*>&)> dragData;
    std::unique_ptr<QMimeData> dragMimeData(const QList<QTreeWidgetItem*>& items) const;

    // What the tree says while it holds no container: how to open one, in
    // CurrentLanguage; empty once a container is open.
    QString emptyHint() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
};

// A tree widget's items as the logic over whole subtrees sees them
// (expand-all, the filter); list lists an unlisted container or directory
// item the way expanding it does, raising its errors.
class TreeItems : public NodeTree {
public:
    TreeItems(QTreeWidget* tree, std::function<void(QTreeWidgetItem*)> list);
    static QTreeWidgetItem* ItemOf(Node node) { return static_cast<QTreeWidgetItem*>(const_cast<void*>(node)); }

    std::vector<Node> Roots() override;
    void List(Node node) override;
    std::vector<Node> Children(Node node) override;
    const TQlwaTreeViewNodeObject* Object(Node node) override;
    // Listed already, so the tree's expansion event lists nothing.
    void Expand(Node node) override;

private:
    QTreeWidget* tree_;
    std::function<void(QTreeWidgetItem*)> list_;
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Sets CurrentLanguage to English and the caption to the application's title.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The windows the node commands hand their work to.
    void setSecondaryWindows(TFormInfo* info, TFormQuillView* viewer, TformExtract* extract);

    QTreeWidget* tree() const { return TreeView1; }
    QTreeWidgetItem* selectedNode() const;

    // Opens the container file at path and adds its node after the last one.
    void OpenContainer(const QString& path);

    // The event handlers. Each raises its errors; the menus run them through
    // the top level, which shows them.
    void ApplyCaptions();
    void FormActivate();
    void menuLangClick();
    void mnuLangSubClick(QObject* sender);
    // Switches the character set of QL names and texts and captions the tree again.
    void mnuLangQlCharsetClick();
    void menuFileClick();
    void PopupTreeViewPopup();
    void mnuOpenClick();
    void mnuCloseQWLAClick();
    // Checks the selected container and shows the findings in the information window.
    void mnuCheckQWLAClick();
    void TreeView1Expanding(QTreeWidgetItem* node);
    // Lists an unlisted container or directory item; again, one whose last
    // listing failed, from the top.
    void ExpandNode(QTreeWidgetItem* node, bool again = false);
    // Expands node and everything below it, each directory listed once
    // (ExpandSubtree); the listings that failed are shown in one box.
    void ExpandAllBelow(QTreeWidgetItem* node);
    void mnuTvInfoClick();
    void mnuTvViewClick();
    // A double click: the tree itself expands or collapses a container or
    // directory; a file opens in the viewer; a directory the tree does not
    // list shows why.
    void mnuTvDblClick();
    // Enter: expands or collapses a container or directory, views a file,
    // shows why a directory is not listed.
    void TreeView1Enter(QTreeWidgetItem* node);
    // Raises the refusal of a directory the tree does not list, with the
    // node's context.
    [[noreturn]] void showRefusal(QTreeWidgetItem* node);
    void mnuTvExtractClick();
    // Extracts the tree below the selected container or directory into a
    // chosen folder.
    void mnuExtractFolderClick();
    // Writes the selected container, directory or file into a ZIP archive
    // named in the save dialog.
    void mnuExtractZipClick();
    void mnuExtractOptionsClick();
    void mnuAboutProgramClick();
    void mnuAboutAuthorClick();
    void mnuQuitClick();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    // Lists the children of node into the tree (ListNodeChildren).
    void listChildren(QTreeWidgetItem* node, TQlwaTreeViewNodeObject& object);
    // A click on a column's header: sorts by it, then the other way, then
    // goes back to slot order.
    void sortClick(int column);
    // Puts the children of a node just listed in the order of the column
    // sort in force; in slot order they are already.
    void sortListed(QTreeWidgetItem* node);
    // Lists node for the filter box; a node whose listing fails stays expandable.
    void listForFilter(QTreeWidgetItem* node);
    // Lists a node whose listing failed again, and expands it.
    void retryListing(QTreeWidgetItem* node);
    void setCaptions(std::uint8_t language);
    QAction* addMenuItem(QMenu* menu, const char* objectName, int tag);
    // The viewer and the extraction options dialog.
    void runExtractOptions();

    TQlwaTreeView* TreeView1;
    QMenu* menuFile = nullptr;
    QMenu* menuLang = nullptr;
    QMenu* mnuAbout = nullptr;
    QMenu* PopupTreeView = nullptr;
    TFormInfo* formInfo_ = nullptr;
    TFormQuillView* formQuillView_ = nullptr;
    TformExtract* formExtract_ = nullptr;
    TFilterBar* FilterBar = nullptr;  // above the tree, hidden until Ctrl+F
    std::unique_ptr<DragExport> dragExport_;
    std::uint8_t columnsLanguage_ = 0xFF;  // the language of the column texts
    qint64 containersOpened_ = 0;          // the slot order of the containers
    TreeSort sort_;                        // how the tree is sorted
    bool expandingAll_ = false;            // '*' runs: it lists what it expands itself
};

}  // namespace ondrel

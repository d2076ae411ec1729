/*
 * Turns QL names and directory entries into what the tree's items show, and keeps the data behind
 * the text in item data roles: name bytes, the entry's header, the icon's kind and numeric sort
 * keys. Setting a name or an entry writes both the stored data and the visible text. When the
 * charset or the language changes, the tree is walked again and the texts are rebuilt from the
 * stored data, without reading the medium. Items that were never given a name or an entry keep
 * their texts in those walks, but their children are still visited.
 */
#include "browser/node_names.h"

#include <map>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QIcon>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "browser/charset_choice.h"
#include "browser/messages.h"

namespace ondrel {

namespace {

// Roles from Qt::UserRole up are free for applications. The name, entry and icon roles live in
// column 0; the sort key is stored in the column it sorts.
constexpr int kNameBytesRole = Qt::UserRole + 1;
constexpr int kEntryRole = Qt::UserRole + 3;    // the entry's 64 bytes
constexpr int kIconRole = Qt::UserRole + 4;     // the NodeIcon
constexpr int kSortKeyRole = Qt::UserRole + 5;  // in the Size, Date and slot columns

// The desktop's icon for a node, or the style's own when the icon theme
// has none.
QIcon iconFor(NodeIcon icon) {
    QStyle* style = QApplication::style();
    const auto themed = [&](const char* name, QStyle::StandardPixmap fallback) {
        return QIcon::fromTheme(QString::fromLatin1(name), style->standardIcon(fallback));
    };
    switch (icon) {
        case NodeIcon::Container: return themed("drive-harddisk", QStyle::SP_DriveHDIcon);
        case NodeIcon::Directory: return themed("folder", QStyle::SP_DirIcon);
        case NodeIcon::Text: return themed("text-x-generic", QStyle::SP_FileIcon);
        case NodeIcon::Quill: return themed("x-office-document", QStyle::SP_FileDialogContentsView);
        case NodeIcon::Executable: return themed("application-x-executable", QStyle::SP_CommandLink);
        // Leaves the switch for the generic icon below, which also serves a number that NodeIconOf
        // cast back but that matches no case.
        case NodeIcon::Other: break;
    }
    return themed("application-x-generic", QStyle::SP_FileIcon);
}

// Stores the icon's kind as a number beside the picture, so that NodeIconOf can still answer after
// another picture has been set.
void setIcon(QTreeWidgetItem& item, NodeIcon icon) {
    // Looked up once each: a theme lookup per item would slow the listing
    // of large directories.
    static std::map<NodeIcon, QIcon> icons;
    auto found = icons.find(icon);
    if (found == icons.end()) found = icons.emplace(icon, iconFor(icon)).first;
    item.setData(0, kIconRole, static_cast<int>(icon));
    item.setIcon(0, found->second);
}

void setEntryColumns(QTreeWidgetItem& item, const QdosHeader& entry, std::uint8_t language) {
    const EntryColumnTexts texts = EntryColumns(entry, language);
    item.setText(kColumnType, QString::fromStdString(texts.type));
    item.setText(kColumnSize, QString::fromStdString(texts.size));
    item.setToolTip(kColumnSize, QString::fromStdString(texts.sizeTip));
    item.setTextAlignment(kColumnSize, Qt::AlignRight | Qt::AlignVCenter);
    item.setText(kColumnDate, QString::fromStdString(texts.date));
    // A directory gets no size key, so NodeSortKey gives -1 for it and it sorts below even an
    // empty file, whose key is 0.
    if (!IsDirectoryEntry(entry)) item.setData(kColumnSize, kSortKeyRole, static_cast<qint64>(entry.dataLength()));
    item.setData(kColumnDate, kSortKeyRole, static_cast<qint64>(entry.updateDate()));
}

void retext(QTreeWidgetItem& item, std::uint8_t language) {
    const QByteArray stored = item.data(0, kEntryRole).toByteArray();
    // An item without an entry, such as a container, gives an empty array here and fails the size
    // test, so its columns stay as they are.
    if (stored.size() == static_cast<qsizetype>(QdosHeader::kSize)) {
        QdosHeader entry;
        std::copy(stored.begin(), stored.end(), entry.bytes().begin());
        setEntryColumns(item, entry, language);
    }
    for (int i = 0; i < item.childCount(); ++i) retext(*item.child(i), language);
}

// An item without name bytes keeps its caption, but the walk still goes through it: this is how it
// gets past a container's path to the names below.
void recaption(QTreeWidgetItem& item) {
    if (const auto bytes = NodeNameBytes(item)) item.setText(0, QString::fromStdString(ShownText(*bytes)));
    for (int i = 0; i < item.childCount(); ++i) recaption(*item.child(i));
}

}  // namespace

void SetNodeName(QTreeWidgetItem& item, const std::string& bytes) {
    // The bytes are kept because the caption depends on the charset in force and cannot serve as
    // the source for the next one. Passing the length keeps a zero byte inside a name.
    item.setData(0, kNameBytesRole, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    item.setText(0, QString::fromStdString(ShownText(bytes)));
}

void SetNodeEntry(QTreeWidgetItem& item, const QdosHeader& entry) {
    // This constructor copies the bytes, so the item does not depend on how long entry lives.
    item.setData(0, kEntryRole,
                 QByteArray(reinterpret_cast<const char*>(entry.data()), static_cast<qsizetype>(QdosHeader::kSize)));
    setIcon(item, EntryIcon(entry));
    setEntryColumns(item, entry, CurrentLanguage);
}

// Returns nothing for columns sorted by text, and -1 for a numeric column whose item has no key,
// so such items come before those with keys of 0 or more.
std::optional<qint64> NodeSortKey(const QTreeWidgetItem& item, int column) {
    if (column != kColumnSize && column != kColumnDate && column != kColumnSlot) return std::nullopt;
    const QVariant key = item.data(column, kSortKeyRole);
    return key.isValid() ? key.toLongLong() : -1;
}

void SetNodeSlot(QTreeWidgetItem& item, qint64 slot) { item.setData(kColumnSlot, kSortKeyRole, slot); }

void SetContainerColumns(QTreeWidgetItem& item, MediumKind kind) {
    // The stored kind is Container for every medium; for media other than QxlWin only the picture
    // is replaced below.
    setIcon(item, NodeIcon::Container);
    if (kind != MediumKind::QxlWin) {
        // Each medium's own icon, found once each.
        static std::map<MediumKind, QIcon> icons;
        auto found = icons.find(kind);
        if (found == icons.end()) {
            const QIcon fallback = QApplication::style()->standardIcon(
                kind == MediumKind::Zip ? QStyle::SP_DirIcon : QStyle::SP_DriveFDIcon);
            found = icons.emplace(kind, QIcon::fromTheme(QString::fromLatin1(ContainerIconName(kind)), fallback)).first;
        }
        item.setIcon(0, found->second);
    }
    item.setText(kColumnType, QString::fromLatin1(ContainerTypeText(kind)));
}

std::optional<NodeIcon> NodeIconOf(const QTreeWidgetItem& item) {
    const QVariant stored = item.data(0, kIconRole);
    if (!stored.isValid()) return std::nullopt;
    return static_cast<NodeIcon>(stored.toInt());
}

void RestoreNodeIcon(QTreeWidgetItem& item) {
    if (const std::optional<NodeIcon> icon = NodeIconOf(item)) setIcon(item, *icon);
}

void RetextColumns(QTreeWidget& tree, std::uint8_t language) {
    QStringList captions;
    // setHeaderLabels assigns captions by position, so they must come in the order of TreeColumn,
    // with the slot column's last.
    for (const std::string& caption : TreeColumnCaptions(language)) captions << QString::fromStdString(caption);
    captions << QString();  // the slot order's
    tree.setHeaderLabels(captions);
    for (int i = 0; i < tree.topLevelItemCount(); ++i) retext(*tree.topLevelItem(i), language);
}

std::optional<std::string> NodeNameBytes(const QTreeWidgetItem& item) {
    const QVariant stored = item.data(0, kNameBytesRole);
    if (!stored.isValid()) return std::nullopt;
    return stored.toByteArray().toStdString();
}

// Climbs from item to its top-level ancestor, whose caption becomes the container. An item below
// it without name bytes adds nothing to the path.
ErrorContext NodeErrorContext(const QTreeWidgetItem* item) {
    ErrorContext context;
    std::vector<std::string> names;
    for (; item != nullptr; item = item->parent()) {
        if (item->parent() == nullptr) {
            context.container = item->text(0).toStdString();
        } else if (const auto bytes = NodeNameBytes(*item)) {
            // Names are met from the innermost outwards, so each goes to the front: for file B in
            // directory A, B is inserted first, then A, which gives A, B.
            names.insert(names.begin(), ShownText(*bytes));
        }
    }
    context.qlPath = JoinQlPath(names);
    return context;
}

void RecaptionTree(QTreeWidget& tree) {
    for (int i = 0; i < tree.topLevelItemCount(); ++i) recaption(*tree.topLevelItem(i));
}

}  // namespace ondrel

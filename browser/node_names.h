// The tree's captions of QL names. A directory or file item keeps its name's
// bytes beside its caption, so that the whole tree can be captioned again
// when the character set in force changes.
#pragma once

#include <cstdint>

#include <QtGlobal>
#include <optional>
#include <string>

#include "browser/error_context.h"
#include "browser/node_columns.h"
#include "container/directory.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace ondrel {

// Captions item with the QL name bytes, shown in CurrentCharset.
void SetNodeName(QTreeWidgetItem& item, const std::string& bytes);

// The name bytes given to SetNodeName; nothing for an item captioned
// otherwise (a container's path, a placeholder).
std::optional<std::string> NodeNameBytes(const QTreeWidgetItem& item);

// The tree's columns, in this order; the last one, hidden, holds the slot
// order the tree goes back to when it is not sorted by a column.
enum TreeColumn { kColumnName = 0, kColumnType, kColumnSize, kColumnDate, kColumnSlot, kColumnCount };

// The key an item sorts by in a column: the number behind Size, Date and
// the slot order; nothing for a column sorted by its text.
std::optional<qint64> NodeSortKey(const QTreeWidgetItem& item, int column);
// The item's place in slot order: its entry's slot, or a container's rank
// among the containers opened.
void SetNodeSlot(QTreeWidgetItem& item, qint64 slot);

// Gives a directory or file item the icon and the Type, Size and Date
// columns of its entry, in CurrentLanguage, and keeps the entry for later
// changes of language.
void SetNodeEntry(QTreeWidgetItem& item, const QdosHeader& entry);
// Gives a container item its icon and Type column, by its medium.
void SetContainerColumns(QTreeWidgetItem& item, MediumKind kind = MediumKind::QxlWin);
// The icon an item was given; nothing for a placeholder.
std::optional<NodeIcon> NodeIconOf(const QTreeWidgetItem& item);
// Shows that icon again (after a warning icon took its place).
void RestoreNodeIcon(QTreeWidgetItem& item);
// Sets the column captions and every item's columns again, in language.
void RetextColumns(QTreeWidget& tree, std::uint8_t language);

// What an error on item concerns: the path of its container (the top-level
// item's caption) and the QL names from the container down to item, in
// CurrentCharset. Empty for no item.
ErrorContext NodeErrorContext(const QTreeWidgetItem* item);

// Captions every item of tree that carries a QL name again, in CurrentCharset.
void RecaptionTree(QTreeWidget& tree);

}  // namespace ondrel

// The tree's captions of QL names. A directory or file item keeps its name's
// bytes beside its caption, so that the whole tree can be captioned again
// when the character set in force changes.
#pragma once

#include <optional>
#include <string>

#include "browser/error_context.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace ondrel {

// Captions item with the QL name bytes, shown in CurrentCharset.
void SetNodeName(QTreeWidgetItem& item, const std::string& bytes);

// The name bytes given to SetNodeName; nothing for an item captioned
// otherwise (a container's path, a placeholder).
std::optional<std::string> NodeNameBytes(const QTreeWidgetItem& item);

// What an error on item concerns: the path of its container (the top-level
// item's caption) and the QL names from the container down to item, in
// CurrentCharset. Empty for no item.
ErrorContext NodeErrorContext(const QTreeWidgetItem* item);

// Captions every item of tree that carries a QL name again, in CurrentCharset.
void RecaptionTree(QTreeWidget& tree);

}  // namespace ondrel

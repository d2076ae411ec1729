#include "browser/node_names.h"

#include <vector>

#include <QByteArray>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "browser/charset_choice.h"

namespace ondrel {

namespace {

constexpr int kNameBytesRole = Qt::UserRole + 1;

void recaption(QTreeWidgetItem& item) {
    if (const auto bytes = NodeNameBytes(item)) item.setText(0, QString::fromStdString(ShownText(*bytes)));
    for (int i = 0; i < item.childCount(); ++i) recaption(*item.child(i));
}

}  // namespace

void SetNodeName(QTreeWidgetItem& item, const std::string& bytes) {
    item.setData(0, kNameBytesRole, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    item.setText(0, QString::fromStdString(ShownText(bytes)));
}

std::optional<std::string> NodeNameBytes(const QTreeWidgetItem& item) {
    const QVariant stored = item.data(0, kNameBytesRole);
    if (!stored.isValid()) return std::nullopt;
    return stored.toByteArray().toStdString();
}

ErrorContext NodeErrorContext(const QTreeWidgetItem* item) {
    ErrorContext context;
    std::vector<std::string> names;
    for (; item != nullptr; item = item->parent()) {
        if (item->parent() == nullptr) {
            context.container = item->text(0).toStdString();
        } else if (const auto bytes = NodeNameBytes(*item)) {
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

#include "browser/node_names.h"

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

void RecaptionTree(QTreeWidget& tree) {
    for (int i = 0; i < tree.topLevelItemCount(); ++i) recaption(*tree.topLevelItem(i));
}

}  // namespace ondrel

// The filter box above the explorer's tree: typing shows only the nodes
// whose name holds the text (and the directories on the way to them), the
// tree's lazy listing reading what has not been listed yet. A run goes on in
// small steps from the message loop, with a busy bar and a stop button;
// clearing the box shows every node again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QWidget>

#include "browser/tree_filter.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ondrel {

class TFilterBar : public QWidget {
    Q_OBJECT
public:
    // list lists an unlisted container or directory item the way expanding
    // it does, raising its errors. The bar starts hidden.
    TFilterBar(QTreeWidget* tree, std::function<void(QTreeWidgetItem*)> list, QWidget* parent);
    ~TFilterBar() override;

    // Shows the bar and puts the focus in its box, its text selected.
    void open();
    // Ends a run where it stands: the matches found so far show.
    void stop();
    // Clears the box, which shows every node again, and hides the bar.
    void dismiss();
    // Starts the run again when the box holds text (the character set of
    // names changed, so the text stands for other bytes).
    void refilter();
    // Runs what remains of the current run at once.
    void finish();
    bool running() const;

    void applyCaptions(std::uint8_t language);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ItemTree;

    void restart();
    void step();
    void showResult();
    void showAll();
    void showStatus(FilterState state);

    QTreeWidget* tree_;
    std::unique_ptr<ItemTree> items_;
    std::unique_ptr<TreeFilter> filter_;
    FilterState state_ = FilterState::Finished;

    QLineEdit* FilterBox;
    QProgressBar* FilterProgress;
    QToolButton* FilterStop;
    QLabel* FilterStatus;
    QTimer* FilterTimer;
};

}  // namespace ondrel

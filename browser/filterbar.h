// The filter box above the explorer's tree: typing shows only the nodes
// whose name holds the text (and the directories on the way to them), the
// tree's lazy listing reading what has not been listed yet. A run goes on in
// small steps from the message loop, with a busy bar and a stop button;
// clearing the box shows every node again and gives back the expansion the
// user had, but for the way to the current node, which stays in view.
// Directories that cannot be listed are counted in the bar, named in the
// tooltip of its "Show errors" button, and in one error box when it is
// clicked: never in a box of their own, which would take the keys typed.
// Escape closes the bar from the box and from the tree alike.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

#include <QWidget>

#include "browser/error_context.h"
#include "browser/tree_filter.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ondrel {

class TreeItems;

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
    // Whether the bar is expanding the nodes on the way to its matches (the
    // tree's expansion handler leaves those nodes as the filter listed them).
    bool applyingResult() const { return applyingResult_; }

    void applyCaptions(std::uint8_t language);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restart();
    void step();
    void showResult();
    void showAll();
    void showStatus(FilterState state);
    // Shows the directories of this run that could not be listed in the
    // bar, and showFailures in one error box.
    void reportFailures();
    void showFailures();
    void rememberExpansion();
    void restoreExpansion();

    QTreeWidget* tree_;
    std::unique_ptr<TreeItems> items_;
    std::unique_ptr<TreeFilter> filter_;
    FilterState state_ = FilterState::Finished;
    bool applyingResult_ = false;
    // The items expanded before the filter first showed a result; nothing
    // while the filter is off.
    std::optional<std::unordered_set<QTreeWidgetItem*>> expandedBefore_;
    std::vector<ContextError> failures_;  // of the last run, for the error box

    QLineEdit* FilterBox;
    QProgressBar* FilterProgress;
    QToolButton* FilterStop;
    QLabel* FilterStatus;
    QToolButton* FilterErrors;
    QTimer* FilterTimer;
};

}  // namespace ondrel

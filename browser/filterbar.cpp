/*
 * Narrows a tree to the nodes whose names hold a typed text, in slices so that the window stays
 * responsive. A change of the text goes through restart(), which builds a new TreeFilter and
 * starts the timer; the timer calls step() until the filter is done, and only then, or when the
 * run is stopped, are rows hidden and expanded. The timer is active only while filter_ is set, and
 * step(), stop() and finish() lean on that. The expansion seen before the first result is put back
 * once the box is empty.
 */
#include "browser/filterbar.h"

#include <set>

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "browser/application.h"
#include "browser/charset_choice.h"
#include "browser/error_context.h"
#include "browser/mainform.h"
#include "browser/messages.h"
#include "browser/node_names.h"
#include "container/bilingual.h"

namespace ondrel {

namespace {

// Nodes looked at per step of the message loop.
constexpr std::size_t kNodesPerStep = 200;

// Visits an item before its children, and siblings from top to bottom. restoreExpansion() needs
// parents ahead of their descendants, and the Down key takes the first match in this order.
template <typename Visit>
void forEachItem(QTreeWidgetItem* item, const Visit& visit) {
    visit(item);
    for (int i = 0; i < item->childCount(); ++i) forEachItem(item->child(i), visit);
}

}  // namespace

TFilterBar::TFilterBar(QTreeWidget* tree, std::function<void(QTreeWidgetItem*)> list, QWidget* parent)
    : QWidget(parent),
      tree_(tree),
      items_(std::make_unique<TreeItems>(tree, std::move(list))),
      FilterBox(new QLineEdit(this)),
      FilterProgress(new QProgressBar(this)),
      FilterStop(new QToolButton(this)),
      FilterStatus(new QLabel(this)),
      FilterErrors(new QToolButton(this)),
      FilterTimer(new QTimer(this)) {
    setObjectName("FilterBar");
    FilterBox->setObjectName("FilterBox");
    FilterBox->setClearButtonEnabled(true);
    FilterBox->installEventFilter(this);
    FilterProgress->setObjectName("FilterProgress");
    FilterProgress->setRange(0, 0);  // busy: the number of nodes is not known beforehand
    FilterProgress->setTextVisible(false);
    FilterProgress->setMaximumWidth(80);
    FilterProgress->hide();
    FilterStop->setObjectName("FilterStop");
    FilterStop->hide();
    FilterStatus->setObjectName("FilterStatus");
    FilterErrors->setObjectName("FilterErrors");
    FilterErrors->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    FilterErrors->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FilterErrors->setAutoRaise(true);
    FilterErrors->hide();
    FilterTimer->setObjectName("FilterTimer");
    // A zero interval fires when the message loop has handled what is waiting, so keys and
    // painting get their turn between two slices.
    FilterTimer->setInterval(0);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(FilterBox, 1);
    layout->addWidget(FilterProgress);
    layout->addWidget(FilterStop);
    layout->addWidget(FilterStatus);
    layout->addWidget(FilterErrors);

    connect(FilterBox, &QLineEdit::textChanged, this, [this] { restart(); });
    connect(FilterStop, &QToolButton::clicked, this, [this] { stop(); });
    connect(FilterErrors, &QToolButton::clicked, this, [this] { RunCommand([&] { showFailures(); }); });
    // Escape in the results closes the filter too.
    tree_->installEventFilter(this);
    connect(FilterTimer, &QTimer::timeout, this, [this] { step(); });
    // A container opened or closed while the filter is on: the run starts
    // again over the new set of containers (and holds no item that is gone).
    QAbstractItemModel* model = tree_->model();
    // Only a change at the top level counts, known by an invalid parent index. Listing a directory
    // inserts rows under a valid parent; if those restarted the run, the filter's own listing
    // would throw its progress away.
    auto topLevelChanged = [this](const QModelIndex& changedParent) {
        if (changedParent.isValid()) return;
        refilter();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, topLevelChanged);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, topLevelChanged);

    applyCaptions(CurrentLanguage);
    hide();
}

// Defined here because the header only declares TreeItems, and unique_ptr needs the complete type
// to delete it.
TFilterBar::~TFilterBar() = default;

void TFilterBar::open() {
    show();
    FilterBox->setFocus();
    FilterBox->selectAll();
}

// Clearing a box that holds text emits textChanged, so restart() brings back the rows and the
// expansion before the bar is hidden.
void TFilterBar::dismiss() {
    FilterBox->clear();
    hide();
    tree_->setFocus();
}

bool TFilterBar::running() const { return FilterTimer->isActive(); }

// filter_ stays set after a run has ended, so a finished result is worked out anew too.
void TFilterBar::refilter() {
    if (filter_) restart();
}

void TFilterBar::restart() {
    FilterTimer->stop();
    filter_.reset();
    failures_.clear();
    FilterErrors->hide();
    const std::string text = FilterBox->text().toStdString();
    if (text.empty()) {
        // Rows are shown before the expansion is put back, as restoreExpansion() ends by scrolling
        // to the current item, which a result may have hidden.
        showAll();
        restoreExpansion();
        FilterProgress->hide();
        FilterStop->hide();
        FilterStatus->clear();
        return;
    }
    filter_ = std::make_unique<TreeFilter>(*items_, NamePattern::Containing(text, CurrentCharset));
    // Nothing is hidden yet: the rows keep the state of the last result until this run ends or is
    // stopped.
    FilterTimer->start();
    showStatus(FilterState::Running);
}

void TFilterBar::step() {
    if (!filter_) return;
    // True means that nodes remain: the counts are refreshed and the timer calls again. False ends
    // the run, and the result is applied once.
    if (filter_->Step(kNodesPerStep)) {
        showStatus(FilterState::Running);
        return;
    }
    FilterTimer->stop();
    showResult();
    showStatus(FilterState::Finished);
    reportFailures();
}

// The loop ends because step() stops the timer when the filter is done. A timer active without a
// filter_ would make it spin, as step() then returns early.
void TFilterBar::finish() {
    while (running()) step();
}

void TFilterBar::stop() {
    // Without a run there may be no filter_, which showResult() and reportFailures() use
    // unchecked.
    if (!running()) return;
    FilterTimer->stop();
    showResult();
    showStatus(FilterState::Stopped);
    reportFailures();
}

void TFilterBar::reportFailures() {
    // In the bar, not in a box: a box would take the keys typed next.
    failures_.clear();
    for (const TreeFilter::Failure& failure : filter_->Failures()) {
        failures_.push_back({NodeErrorContext(TreeItems::ItemOf(failure.node)), failure.message});
    }
    FilterErrors->setVisible(!failures_.empty());
    FilterErrors->setToolTip(failures_.empty() ? QString() : QString::fromStdString(ContextErrorLines(failures_)));
}

void TFilterBar::showFailures() {
    if (failures_.empty()) return;
    ShowError(failures_.front().message, ContextErrorLines(failures_));
}

// Taken once, before the first result. A later run over changed text leaves it alone, or nodes
// opened by the first result would pass for ones the user had opened.
void TFilterBar::rememberExpansion() {
    if (expandedBefore_) return;
    expandedBefore_.emplace();
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        forEachItem(tree_->topLevelItem(i), [this](QTreeWidgetItem* item) {
            if (item->isExpanded()) expandedBefore_->insert(item);
        });
    }
}

// Folds what was opened since the snapshot, except the ancestors of the current item; it opens
// nothing. Say A was open before, and the results opened B in A and C in B. With D, another child
// of A, current, keep holds A, expandedNow becomes B, C, and the reverse walk folds C, then B.
// With a node inside C current, keep holds A, B and C, and nothing folds.
void TFilterBar::restoreExpansion() {
    if (!expandedBefore_) return;
    // The node the user went to among the results stays in view: the
    // commands act on it.
    QTreeWidgetItem* current = tree_->currentItem();
    std::set<QTreeWidgetItem*> keep;
    for (QTreeWidgetItem* at = current != nullptr ? current->parent() : nullptr; at != nullptr; at = at->parent()) {
        keep.insert(at);
    }
    // Innermost first, so that collapsing a directory does not hide the
    // state of those below it.
    std::vector<QTreeWidgetItem*> expandedNow;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        forEachItem(tree_->topLevelItem(i), [&](QTreeWidgetItem* item) {
            if (item->isExpanded() && expandedBefore_->count(item) == 0 && keep.count(item) == 0) {
                expandedNow.push_back(item);
            }
        });
    }
    for (auto it = expandedNow.rbegin(); it != expandedNow.rend(); ++it) (*it)->setExpanded(false);
    expandedBefore_.reset();
    if (current != nullptr) tree_->scrollToItem(current);
}

void TFilterBar::showResult() {
    rememberExpansion();
    // setExpanded() emits the tree's expansion signal at once, so the flag must be up before the
    // first item opens; the guard lowers it on an exception too.
    applyingResult_ = true;
    const auto done = qScopeGuard([this] { applyingResult_ = false; });
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        forEachItem(tree_->topLevelItem(i), [this](QTreeWidgetItem* item) {
            const bool shows = filter_->Shows(item);
            item->setHidden(!shows);
            if (shows && filter_->HoldsMatch(item)) item->setExpanded(true);
        });
    }
}

void TFilterBar::showAll() {
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        forEachItem(tree_->topLevelItem(i), [](QTreeWidgetItem* item) { item->setHidden(false); });
    }
}

// state_ is kept so that applyCaptions() can word the same counts again in another language.
void TFilterBar::showStatus(FilterState state) {
    state_ = state;
    const bool busy = state == FilterState::Running;
    FilterProgress->setVisible(busy);
    FilterStop->setVisible(busy);
    if (!filter_) return;
    FilterStatus->setText(QString::fromStdString(
        FilterStatusText(CurrentLanguage, state, filter_->Looked(), filter_->Matches(), filter_->Errors())));
}

void TFilterBar::applyCaptions(std::uint8_t language) {
    const FilterCaptions captions = FilterBarCaptions(language);
    FilterBox->setPlaceholderText(QString::fromStdString(captions.placeholder));
    FilterStop->setText(QString::fromStdString(captions.stop));
    FilterErrors->setText(
        QString::fromStdString(std::string(Bilingual{"Voir les erreurs", "Show errors"}.in(language))));
    if (filter_) {
        FilterStatus->setText(QString::fromStdString(
            FilterStatusText(language, state_, filter_->Looked(), filter_->Matches(), filter_->Errors())));
    }
}

bool TFilterBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::KeyPress && isVisible() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (running()) {
            stop();
        } else {
            dismiss();
        }
        return true;
    }
    if (watched == FilterBox && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        // Down goes on into the results: to the first match, or the first
        // container when nothing matched.
        QTreeWidgetItem* first = nullptr;
        for (int i = 0; i < tree_->topLevelItemCount() && first == nullptr; ++i) {
            forEachItem(tree_->topLevelItem(i), [&](QTreeWidgetItem* item) {
                // The walk cannot break off inside a container, so the test on first keeps the
                // topmost match.
                if (first == nullptr && filter_ && filter_->Matched(item)) first = item;
            });
        }
        if (first == nullptr && tree_->topLevelItemCount() > 0) first = tree_->topLevelItem(0);
        if (first != nullptr) tree_->setCurrentItem(first);
        tree_->setFocus();
        return true;
    }
    if (watched == FilterBox && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape stops a run first; once nothing runs it closes the box.
        if (running()) {
            stop();
        } else {
            dismiss();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace ondrel

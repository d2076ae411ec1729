/*
 * Walks the tree depth first with a stack of its own instead of recursion, so that Step can stop
 * after a given number of nodes and go on at the next call. look tests one node's name, marks the
 * ancestors of a match and hands containers and directories to enter, which lists them and stacks
 * their children. enter also records each child's parent before the child is looked at, which the
 * climb in look depends on. Shows reads the sets these steps fill, so a node hidden now may show
 * later in the run.
 */
#include "browser/tree_filter.h"

#include <exception>
#include <optional>

#include "browser/messages.h"
#include "container/bilingual.h"
#include "container/bilingual_error.h"
#include "container/error.h"

namespace ondrel {

TreeFilter::TreeFilter(NodeTree& tree, NamePattern pattern) : tree_(tree), pattern_(std::move(pattern)) {}

bool TreeFilter::Step(std::size_t count) {
    if (!started_) {
        started_ = true;
        const std::vector<Node> roots = tree_.Roots();
        // Pushed in reverse because the stack is taken from its end: roots A, B, C go in as C, B,
        // A, and A is looked at first. The roots are read once, so a container added later is not
        // part of this run.
        for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
            roots_.insert(*it);
            pending_.push_back(*it);
        }
    }
    for (; count > 0 && !pending_.empty(); --count) {
        const Node node = pending_.back();
        // Removed before look, which may push the node's children onto the same stack.
        pending_.pop_back();
        look(node);
    }
    return !pending_.empty();
}

void TreeFilter::look(Node node) {
    const TQlwaTreeViewNodeObject* object = tree_.Object(node);
    if (object == nullptr) return;
    if (roots_.count(node) == 0) {
        // Counted before the name is read, so an entry that cannot be read still counts as looked
        // at.
        ++looked_;
        bool matches = false;
        try {
            const std::optional<QdosHeader> entry = object->EntryHeader();
            matches = entry && pattern_.Matches(EntryName(*entry));
        } catch (const std::exception&) {
            // An entry that cannot be read matches nothing.
        }
        if (matches) {
            matched_.insert(node);
            for (Node at = node;;) {
                const auto up = parent_.find(at);
                // A node already in holding_ had all its ancestors added by an earlier climb, so
                // this one can stop there. With matches f and g in directory D, f adds D and what
                // lies above it, and g stops at D. A root has no parent_ and ends the climb too.
                if (up == parent_.end() || !holding_.insert(up->second).second) break;
                at = up->second;
            }
        }
    }
    if (object->kind == TQlwaTreeViewNodeObject::kContainer || object->kind == TQlwaTreeViewNodeObject::kDirectory) {
        enter(node, *object);
    }
}

void TreeFilter::enter(Node node, const TQlwaTreeViewNodeObject& object) {
    // A directory the tree does not list: nested too deep, as every walk
    // names it; one that repeats a directory above it is only not entered,
    // as a directory met a second time.
    if (!object.listingRefusal.empty()) {
        if (object.listingRefusal == errors::kNestedTooDeep) failures_.push_back({node, object.listingRefusal});
        return;
    }
    // Asked before List, so a directory met again is not listed from here, and links that form a
    // loop cannot keep the run going.
    if (!entered_.Enter(object.ContainerMedium(), object.entry.ref)) return;
    try {
        tree_.List(node);
    } catch (const std::exception& error) {
        // The run goes on after a failure: the children the tree holds for the node by then are
        // still looked at. The message stays in the language current at this moment.
        failures_.push_back({node, ErrorTextIn(error, CurrentLanguage)});
    }
    const std::vector<Node> children = tree_.Children(node);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        parent_[*it] = node;
        pending_.push_back(*it);
    }
}

bool TreeFilter::Shows(Node node) const {
    return roots_.count(node) > 0 || matched_.count(node) > 0 || holding_.count(node) > 0;
}

std::string FilterStatusText(std::uint8_t language, FilterState state, std::size_t looked, std::size_t matches,
                             std::size_t errors) {
    // The French participle is feminine to agree with "entrée", and each language gives a singular
    // and a plural form.
    const std::string entries = Counted(language, looked, {{"entrée", "entry"}, {"entrées", "entries"}});
    const std::string found = Counted(language, matches, {{"trouvée", "found"}, {"trouvées", "found"}});
    std::string text;
    switch (state) {
        case FilterState::Running:
            text = Format(language, {"Recherche : {}, {}", "Looking: {}, {}"}, entries, found);
            break;
        case FilterState::Finished: text = Format(language, {"{} sur {}", "{} in {}"}, found, entries); break;
        case FilterState::Stopped:
            text = Format(language, {"Arrêtée : {} sur {}", "Stopped: {} in {}"}, found, entries);
            break;
    }
    if (errors > 0) {
        text += ", " + Counted(language, errors,
                               {{"répertoire illisible", "unreadable directory"},
                                {"répertoires illisibles", "unreadable directories"}});
    }
    return text;
}

FilterCaptions FilterBarCaptions(std::uint8_t language) {
    return {std::string(Bilingual{"Filtrer les noms (Échap pour fermer)", "Filter names (Esc to close)"}.in(language)),
            std::string(Bilingual{"Arrêter", "Stop"}.in(language))};
}

}  // namespace ondrel

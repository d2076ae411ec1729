// Expands every node of a container made of arbitrary bytes through the
// explorer's node logic, without widgets: the container's node object, the
// lazy listing of each directory node (ListNodeChildren), the refusals it
// gives, and expand-all (ExpandSubtree) from the container and then from
// each node it left collapsed. However the directories link, this must end
// in bounded time and memory: no refused directory is ever listed, no node
// lies deeper than the nesting bound, and no directory chain is listed
// twice by one expand-all.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "browser/node_object.h"
#include "container/container.h"
#include "container/error.h"

namespace {

using namespace ondrel;

// Expand-all runs after the first, each bounded by the container's size.
constexpr std::size_t kRuns = 32;

// A tree node as the window keeps one: its object, and either the
// placeholder (unlisted) or its children.
struct PlainNode {
    std::unique_ptr<TQlwaTreeViewNodeObject> object;
    std::vector<std::unique_ptr<PlainNode>> children;
    bool placeholder = false;
    int depth = 0;  // 0 for the container
};

class PlainTree : public NodeTree {
public:
    explicit PlainTree(PlainNode& root) : root_(&root) {}

    std::vector<Node> Roots() override { return {root_}; }
    void List(Node node) override {
        auto* n = at(node);
        // As the window's ExpandNode: only a node that still holds its placeholder.
        if (!n->placeholder) return;
        n->placeholder = false;
        if (!n->object->listingRefusal.empty()) std::abort();  // a refused node has no placeholder
        if (!runListed_.insert({&n->object->ContainerMedium(), n->object->entry.ref}).second) {
            std::abort();  // one chain listed twice in one run
        }
        ListNodeChildren(*n->object, [&](ListedChild listed) {
            auto child = std::make_unique<PlainNode>();
            child->depth = n->depth + 1;
            if (child->depth > kMaxNestingDepth) std::abort();
            child->placeholder =
                listed.object->kind == TQlwaTreeViewNodeObject::kDirectory && listed.object->listingRefusal.empty();
            child->object = std::move(listed.object);
            n->children.push_back(std::move(child));
        });
    }
    std::vector<Node> Children(Node node) override {
        std::vector<Node> out;
        for (const auto& c : at(node)->children) out.push_back(c.get());
        return out;
    }
    const TQlwaTreeViewNodeObject* Object(Node node) override { return at(node)->object.get(); }
    void Expand(Node) override {}

    // A new expand-all run may list what an earlier one did not.
    void newRun() { runListed_.clear(); }

private:
    static PlainNode* at(Node node) { return static_cast<PlainNode*>(const_cast<void*>(node)); }
    PlainNode* root_;
    std::set<std::pair<const void*, std::uint64_t>> runListed_;
};

// The unlisted directory nodes below node.
void collapsed(PlainNode& node, std::vector<PlainNode*>& out) {
    if (node.placeholder) out.push_back(&node);
    for (auto& c : node.children) collapsed(*c, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        PlainNode root;
        root.object = std::make_unique<TQlwaTreeViewNodeObject>(
            std::make_unique<MemorySource>(std::vector<std::uint8_t>(data, data + size)));
        root.placeholder = true;
        PlainTree tree(root);
        ExpandSubtree(tree, &root);
        // The user presses '*' again on each directory the first run left
        // collapsed (reached a second time through another entry).
        std::vector<PlainNode*> rest;
        collapsed(root, rest);
        if (rest.size() > kRuns) rest.resize(kRuns);
        for (PlainNode* node : rest) {
            tree.newRun();
            ExpandSubtree(tree, node);
            // Each node's entry reads back as the reports read it.
            try {
                (void)node->object->EntryHeader();
            } catch (const QlwaError&) {}
        }
    } catch (const QlwaError&) {}
    return 0;
}

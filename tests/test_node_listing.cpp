// The explorer's lazy listing without widgets: which directory nodes it
// refuses to list, and that a refused node cannot be listed by any caller.
#include <gtest/gtest.h>

#include "browser/node_object.h"
#include "container/container.h"
#include "container/error.h"
#include "container/source.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// Lists node and returns its children.
std::vector<std::unique_ptr<TQlwaTreeViewNodeObject>> list(TQlwaTreeViewNodeObject& node) {
    std::vector<std::unique_ptr<TQlwaTreeViewNodeObject>> out;
    ListNodeChildren(node, [&](ListedChild c) { out.push_back(std::move(c.object)); });
    return out;
}

}  // namespace

TEST(NodeListing, RefusesChainsOfDirectoriesAboveAndDepthsPastTheBound) {
    // root: a -> (b, back) where back's chain is a's own, and a 70-deep chain under b.
    ImageBuilder builder;
    const auto a = builder.addDir(builder.root(), "a");
    const auto b = builder.addDir(a, "a_b");
    const auto back = builder.addDir(a, "a_back");
    auto d = b;
    for (int i = 0; i < 70; ++i) d = builder.addDir(d, "d");
    Bytes image = builder.build();
    setWord(image, builder.entryOffset(back) + 58, builder.chain(a)[0]);
    setLong(image, builder.entryOffset(back), static_cast<std::uint32_t>(builder.content(a).size()));

    TQlwaTreeViewNodeObject container(std::make_unique<MemorySource>(image));
    auto rootChildren = list(container);
    ASSERT_EQ(rootChildren.size(), 1u);
    auto aChildren = list(*rootChildren[0]);
    ASSERT_EQ(aChildren.size(), 2u);
    EXPECT_EQ(aChildren[0]->listingRefusal, "");
    EXPECT_EQ(aChildren[1]->listingRefusal, errors::kDirectoryChainRepeats);
    EXPECT_THROW(list(*aChildren[1]), QlwaError);

    // Down the chain: nodes at depth 1 (a), 2 (a_b), 3 ... are listed until
    // the node whose entries would lie 64 levels below the container.
    std::vector<std::vector<std::unique_ptr<TQlwaTreeViewNodeObject>>> levels;
    levels.push_back(std::move(aChildren));
    TQlwaTreeViewNodeObject* at = levels.back()[0].get();
    int depth = 2;
    while (at->listingRefusal.empty()) {
        levels.push_back(list(*at));
        ASSERT_EQ(levels.back().size(), 1u);
        at = levels.back()[0].get();
        ++depth;
    }
    EXPECT_EQ(depth, kMaxNestingDepth);
    EXPECT_EQ(at->listingRefusal, errors::kNestedTooDeep);
    try {
        list(*at);
        ADD_FAILURE() << "a refused node was listed";
    } catch (const QlwaError& error) {
        EXPECT_STREQ(error.what(), errors::kNestedTooDeep);
    }
}

// A directory whose chain runs round: the lazy listing gives the rows its
// distinct clusters hold, keeps them, then names the fault -- as ls -R does.
TEST(NodeListing, AChainThatLoopsListsItsClustersOnceThenFails) {
    TQlwaTreeViewNodeObject container(std::make_unique<MemorySource>(loopingDirectoryImage(20)));
    auto rootChildren = list(container);
    ASSERT_EQ(rootChildren.size(), 1u);
    std::vector<std::string> names;
    try {
        ListNodeChildren(*rootChildren[0], [&](ListedChild c) { names.push_back(c.caption); });
        ADD_FAILURE() << "the loop was not noticed";
    } catch (const QlwaError& error) {
        EXPECT_STREQ(error.what(), errors::kDirectoryChainRepeats);
    }
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names.front(), "f0");
    EXPECT_EQ(names.back(), "f19");
}

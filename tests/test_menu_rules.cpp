// The main window's Tag rule over its menu tables, and the checks that View
// and Extract make before they read a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/menu_rules.h"
#include "browser/node_commands.h"
#include "container/error.h"
#include "container/qxl_medium.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// Filters the menu tables by a selection mask and compares the object names that stay on, in table
// order, with lists written out by hand. The later tests build nodes over an image held in memory,
// to check which mask a kind of node gives and which nodes pass the header check. Directory and
// file nodes take their medium from the container node, so the container is declared before them
// and outlives them.
std::vector<std::string> itemsOn(std::span<const MenuItemSpec> items, int mask) {
    std::vector<std::string> on;
    for (const MenuItemSpec& item : items) {
        if (IsItemOn(item.tag, mask)) on.push_back(item.objectName);
    }
    return on;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(MenuRules, PopupAndFileMenuForEachSelectionClass) {
    struct Case {
        int mask;
        Names popup;
        Names file;
    };
    const Case cases[] = {
        {kMaskNoNode, {"mnuTvInfo", "mnuExtractOptions"}, {"mnuOpen", "N5", "mnuExtractOptions2", "N6", "mnuQuit"}},
        {kMaskContainer,
         {"mnuTvRootClose", "mnuTvRootCheck", "N2", "mnuTvInfo", "mnuExtractOptions", "mnuTvExtractFolder",
          "mnuTvExtractZip"},
         {"mnuOpen", "mnuCloseQWLA", "mnuCheckQWLA", "N5", "mnuInfoFile", "mnuExtractOptions2", "mnuExtractFolder",
          "mnuExtractZip", "N6", "mnuQuit"}},
        {kMaskDirectory,
         {"mnuTvInfo", "mnuExtractOptions", "mnuTvExtractFolder", "mnuTvExtractZip"},
         {"mnuOpen", "N5", "mnuInfoFile", "mnuViewFile", "mnuExtractOptions2", "mnuExtractFolder", "mnuExtractZip",
          "N6", "mnuQuit"}},
        {kMaskFile,
         {"mnuTvInfo", "mnuTvView", "mnuExtractOptions", "mnuTvExtract", "mnuTvExtractZip"},
         {"mnuOpen", "N5", "mnuInfoFile", "mnuViewFile", "mnuExtractOptions2", "mnuExtractFile", "mnuExtractZip", "N6",
          "mnuQuit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // Vectors compare by length and order as well as by content, so an item that is on but not
        // listed, or a row moved in the table, fails here too.
        EXPECT_EQ(itemsOn(PopupMenuItems(), c.mask), c.popup);
        EXPECT_EQ(itemsOn(FileMenuItems(), c.mask), c.file);
    }
}

TEST(MenuRules, SelectionMaskByKind) {
    Bytes image = ImageBuilder().build();
    TQlwaTreeViewNodeObject container(std::make_unique<MemorySource>(image));
    // Directory and file nodes get an empty entry: the mask has to follow from the kind of node,
    // not from a header.
    TQlwaTreeViewNodeObject dir(TQlwaTreeViewNodeObject::kDirectory, 0, *container.medium, {});
    TQlwaTreeViewNodeObject file(TQlwaTreeViewNodeObject::kFile, 1, *container.medium, {});
    EXPECT_EQ(SelectionMask(nullptr), kMaskNoNode);
    EXPECT_EQ(SelectionMask(&container), kMaskContainer);
    EXPECT_EQ(SelectionMask(&dir), kMaskDirectory);
    EXPECT_EQ(SelectionMask(&file), kMaskFile);
}

TEST(NodeCommands, CheckedFileHeaderRefusesNodesWithoutAMatchingEntry) {
    ImageBuilder b;
    const auto note = b.addFile(b.root(), "note", "hello");
    Bytes image = b.build();
    const QdosHeader entry = b.entry(note);
    TQlwaTreeViewNodeObject container(std::make_unique<MemorySource>(image));

    TQlwaTreeViewNodeObject good(TQlwaTreeViewNodeObject::kFile, 0, *container.medium, QxlEntry(entry));
    // The constructor is not given a parent, so the link to the container is set by hand before
    // the header is asked for.
    good.parent = &container;
    EXPECT_EQ(CheckedFileHeader(good).bytes(), entry.bytes());

    TQlwaTreeViewNodeObject orphan(TQlwaTreeViewNodeObject::kDirectory, 0, *container.medium, {});
    // Index -1 leaves the node with no entry to look up, which must end in kHeaderNotFound. The
    // container node has no entry of its own either, but is refused with a different text.
    orphan.entryIndex = -1;

    struct Case {
        const TQlwaTreeViewNodeObject* node;
        std::string error;
    };
    for (const Case& c : {Case{&container, kRootDirectoryUnreadable}, Case{&orphan, kHeaderNotFound}}) {
        try {
            CheckedFileHeader(*c.node);
            // Reached when the call returns instead of throwing. It records a failure without
            // leaving the loop, so the second case still runs.
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const QlwaError& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }
    // Characters 45 and 46 are LF then CR, the reverse of the usual order. The check keeps them
    // from being turned round or dropped.
    EXPECT_EQ(std::string(kRootDirectoryUnreadable).substr(45, 2), "\n\r");
}

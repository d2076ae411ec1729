// The main window's menus as data, and the one rule that decides which of
// their items are on for the selected node: an item is on when its Tag AND
// the selection's mask is not zero. The popup menu shows the items that are
// on; the File menu enables them.
#pragma once

#include <cstdint>
#include <span>

#include "browser/node_object.h"

namespace ondrel {

// The selection classes, one bit each.
inline constexpr int kMaskNoNode = 1;  // no node selected, or a node without node object
inline constexpr int kMaskContainer = 2;
inline constexpr int kMaskDirectory = 4;
inline constexpr int kMaskFile = 8;
// Items for containers and directories: the nodes that hold a tree.
inline constexpr int kTagTrees = kMaskContainer | kMaskDirectory;
// Items for every node that stands for something in a container.
inline constexpr int kTagNodes = kMaskContainer | kMaskDirectory | kMaskFile;

// The class of the selected node's object; nullptr for no node or a node
// without object.
int SelectionMask(const TQlwaTreeViewNodeObject* node);

inline bool IsItemOn(std::int32_t tag, int mask) { return (tag & mask) != 0; }

// What a double click or Enter on a node does: a container or directory
// expands or collapses, as in every tree; a file opens in the viewer; a
// directory the tree does not list (a loop, or nested too deep) shows why
// in the error box, as its tooltip does.
enum class NodeActivation { None, ToggleExpansion, View, ShowRefusal };
NodeActivation ActivationOf(const TQlwaTreeViewNodeObject* node);

// What choosing a menu item does.
enum class MenuCommand {
    None,
    Open,
    CloseContainer,
    CheckContainer,
    Info,
    View,
    ExtractOptions,
    Extract,
    ExtractFolder,
    ExtractZip,
    Quit
};

// One item of the File menu or the tree's popup menu, in menu order.
struct MenuItemSpec {
    const char* objectName;
    std::int32_t tag;
    bool separator;
    char shortcut;  // Ctrl and this letter, or 0 for none
    MenuCommand command;
};

std::span<const MenuItemSpec> FileMenuItems();
std::span<const MenuItemSpec> PopupMenuItems();

}  // namespace ondrel

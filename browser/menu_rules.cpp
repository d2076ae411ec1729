/*
 * Keeps the File menu and the tree's popup menu as constant tables, and derives from a node's kind
 * both its selection mask and what activating it does. The tables go out as spans in menu order; a
 * caller tests each item's tag with IsItemOn against the mask from SelectionMask. Nothing here
 * holds changing state, so calls may come in any order.
 */
#include "browser/menu_rules.h"

#include <array>

namespace ondrel {

namespace {

using C = MenuCommand;

// A tag is a set of mask bits. -1 has all bits, so the item is on even with no node; -2 lacks only
// bit 0, so it needs a node with an object; 12 is 4 | 8, directories and files; 0 matches no mask.
constexpr std::array<MenuItemSpec, 13> kFileMenu = {{
    {"mnuOpen", -1, false, 'O', C::Open},
    {"mnuCloseQWLA", 2, false, 0, C::CloseContainer},
    {"mnuCheckQWLA", 2, false, 0, C::CheckContainer},
    {"N5", -1, true, 0, C::None},
    {"mnuInfoFile", -2, false, 'I', C::Info},
    {"mnuViewFile", 12, false, 'V', C::View},
    {"mnuExtractOptions2", -1, false, 0, C::ExtractOptions},
    {"mnuExtractFile", 8, false, 'S', C::Extract},
    {"mnuExtractFolder", kTagTrees, false, 0, C::ExtractFolder},
    {"mnuExtractZip", kTagNodes, false, 0, C::ExtractZip},
    {"N6", -1, true, 0, C::None},
    {"mnuClose", 0, false, 0, C::None},
    {"mnuQuit", -1, false, 'Q', C::Quit},
}};

constexpr std::array<MenuItemSpec, 9> kPopupMenu = {{
    {"mnuTvRootClose", 2, false, 0, C::CloseContainer},
    {"mnuTvRootCheck", 2, false, 0, C::CheckContainer},
    {"N2", 2, true, 0, C::None},
    {"mnuTvInfo", -1, false, 'I', C::Info},
    {"mnuTvView", 8, false, 'V', C::View},
    {"mnuExtractOptions", -1, false, 0, C::ExtractOptions},
    {"mnuTvExtract", 8, false, 'S', C::Extract},
    {"mnuTvExtractFolder", kTagTrees, false, 0, C::ExtractFolder},
    {"mnuTvExtractZip", kTagNodes, false, 0, C::ExtractZip},
}};

}  // namespace

// A kind without a case counts as no node: mask 1 leaves items tagged -1 on, while -2 & 1 is 0.
int SelectionMask(const TQlwaTreeViewNodeObject* node) {
    if (node == nullptr) return kMaskNoNode;
    switch (node->kind) {
        case TQlwaTreeViewNodeObject::kContainer: return kMaskContainer;
        case TQlwaTreeViewNodeObject::kDirectory: return kMaskDirectory;
        case TQlwaTreeViewNodeObject::kFile: return kMaskFile;
        default: return kMaskNoNode;
    }
}

NodeActivation ActivationOf(const TQlwaTreeViewNodeObject* node) {
    if (node == nullptr) return NodeActivation::None;
    switch (node->kind) {
        case TQlwaTreeViewNodeObject::kContainer:
        case TQlwaTreeViewNodeObject::kDirectory:
            return node->listingRefusal.empty() ? NodeActivation::ToggleExpansion : NodeActivation::ShowRefusal;
        case TQlwaTreeViewNodeObject::kFile: return NodeActivation::View;
        default: return NodeActivation::None;
    }
}

std::span<const MenuItemSpec> FileMenuItems() { return kFileMenu; }
std::span<const MenuItemSpec> PopupMenuItems() { return kPopupMenu; }

}  // namespace ondrel

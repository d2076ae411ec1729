// The plan of a tree extraction: every entry below a directory with the PC
// path it is written under, settled before anything is written. The tree
// extraction, the mount and the ZIP export all name files through it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "container/charset.h"
#include "container/directory.h"
#include "container/qlwa_map.h"
#include "extraction/options.h"
#include "extraction/pc_names.h"

namespace ondrel {

struct PlannedItem {
    bool directory = false;
    std::string qlPath;  // the QL names from the start joined with '/', UTF-8 in the plan's charset, for messages
    std::string pcPath;  // below the top folder: the PC names joined with '/'
    QdosHeader header;  // the entry
    std::size_t parent = 0;  // index + 1 of the directory item it lies in, 0 for the top
};

// Walks the tree below dir (depth first, slot order, each directory item
// before its contents) and names each entry with a FolderNamer per folder.
// The walk is bounded as every walk is: a directory is entered once, none
// deeper than kMaxNestingDepth levels. A directory that cannot be listed to
// its end, or is nested too deep, is given to onError with its QL path
// ("." for dir itself) and the error's text; its entries listed before stay
// planned, and the walk goes on.
std::vector<PlannedItem> PlanTree(TQlwaMap& map, TQlwaDirectory& dir, const ExtractOptions& options, Charset charset,
                                  const std::function<void(const std::string& qlPath, const std::string& message)>& onError);

}  // namespace ondrel

// What the tree extraction and the ZIP export count alike as they write a
// plan: the files it holds and their data bytes, known before anything is
// written, and the files handled and the data bytes written so far, told
// through the callbacks' progress after each file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "extraction/export_file.h"
#include "extraction/tree_export.h"
#include "extraction/tree_plan.h"

namespace ondrel {

class TreeTotals {
public:
    TreeTotals(const TreePlan& plan, const TreeExportCallbacks& callbacks, TreeExportSummary& summary)
        : callbacks_(callbacks), summary_(summary) {
        for (const PlannedItem& item : plan.Items()) {
            if (item.directory) continue;
            ++files_;
            bytes_ += DataBytes(item.header);
        }
    }

    // One more file handled: bytes of its data written, 0 when it failed.
    void Handled(std::uint64_t bytes) {
        ++done_;
        bytesDone_ += bytes;
    }

    // Tells the progress where the run stands, qlPath naming the file just
    // handled; false, with the summary cancelled, once the run is to stop.
    bool Tell(const std::string& qlPath) {
        if (callbacks_.progress && !callbacks_.progress({done_, files_, qlPath, bytesDone_, bytes_})) {
            summary_.cancelled = true;
        }
        return !summary_.cancelled;
    }

private:
    const TreeExportCallbacks& callbacks_;
    TreeExportSummary& summary_;
    std::size_t files_ = 0;  // in the plan
    std::uint64_t bytes_ = 0;
    std::size_t done_ = 0;  // handled so far
    std::uint64_t bytesDone_ = 0;
};

}  // namespace ondrel

// A read-only integrity check of a container, as careful as a file-system
// checker: the header's fields, the map area, every chain reachable from the
// root (its length against its clusters, loops, links out of range, clusters
// shared by two owners), the directories' records, the free chain against
// the header's free count, and the clusters that belong to nothing. It never
// writes, and its time and memory are bounded by the container's size
// whatever its links say: every cluster is claimed by one owner at most, each
// chain stops where it meets a claimed cluster, and only directory clusters
// are read, each once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "container/charset.h"
#include "container/source.h"

namespace ondrel {

// Error: data cannot be read safely. Warning: something is odd and no known
// tool writes it. Note: a harmless deviation that known tools write (a
// container with notes only is sound).
enum class Severity { Note, Warning, Error };

struct CheckFinding {
    Severity severity = Severity::Error;
    // Where: an entry's path (names from the root, escaped as EscapedName
    // does, joined with '/'; bytes as stored otherwise) when placeIsPath, else a fixed label: "header", "container
    // file", "map", "root directory", "free chain" or "clusters".
    std::string place;
    bool placeIsPath = false;
    // What, in English. When otherPath is set, the text ends with it: the
    // path (escaped as place) of the other owner of a shared cluster.
    std::string text;
    std::string otherPath;
    // The clusters concerned, in the order the text names them (for lost
    // clusters: every one of them).
    std::vector<std::uint16_t> clusters;
};

struct CheckReport {
    std::vector<CheckFinding> findings;
    // False when the header stopped the check or the check was cancelled:
    // the cluster figures below are then incomplete.
    bool complete = false;
    bool cancelled = false;
    std::uint32_t clusters = 0;     // the header's cluster count
    std::uint32_t clusterSize = 0;  // bytes
    std::uint32_t mapClusters = 0;
    std::uint32_t usedClusters = 0;  // in the chains of the root and of the entries
    std::uint32_t chains = 0;        // root, files and directories that own clusters
    std::uint32_t freeClusters = 0;  // in the free chain
    std::uint32_t lostClusters = 0;  // owned by nothing
    std::size_t directories = 0;     // directories listed, the root included
    std::size_t entries = 0;         // used entries met

    std::size_t count(Severity severity) const;
    // No error and no warning (notes allowed), and the check went through.
    bool sound() const;
};

struct CheckProgress {
    std::size_t directories = 0;  // directories listed so far
    std::size_t entries = 0;      // used entries met so far
};

struct CheckCallbacks {
    // After each directory; returning false stops the check (the report is
    // then marked cancelled and incomplete).
    std::function<bool(const CheckProgress&)> progress;
};

// Checks the container held by source. Raises "Not a QXL.WIN-formatted file
// !" when the source does not start with the identifier QLWA; every other
// fault is a finding.
CheckReport CheckContainer(ByteSource& source, const CheckCallbacks& callbacks = {});

// "error: PLACE: TEXT", "warning: ..." or "note: ...", paths shown in charset.
std::string FindingLine(const CheckFinding& finding, Charset charset);
// The verdict, the counts of findings and the cluster accounting, e.g.
// "sound: 0 errors, 0 warnings, 1 note; 2048 clusters of 512 bytes: 9 map,
// 27 in 10 chains, 2012 free, 0 lost".
std::string CheckSummaryLine(const CheckReport& report);
// One line per finding, then the summary line: the report as the command
// line and the information window show it.
std::vector<std::string> CheckReportLines(const CheckReport& report, Charset charset);

}  // namespace ondrel

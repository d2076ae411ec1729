// A medium's tree as its listing gives it, for tests of the medium readers:
// every entry in use with its path (full names joined with '/'), and the
// data of an entry read whole through its stream.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "container/medium.h"

namespace ondrel::test {

struct ListedEntry {
    std::string path;
    MediumEntry entry;
};

// Depth first, each directory's entries right after its own; a directory is
// entered once per handle.
inline std::vector<ListedEntry> listMedium(Medium& medium) {
    std::vector<ListedEntry> out;
    std::set<std::uint64_t> entered;
    struct Walk {
        Medium& medium;
        std::vector<ListedEntry>& out;
        std::set<std::uint64_t>& entered;
        void operator()(const MediumEntry& dir, const std::string& path, int depth) const {
            if (depth > 64 || !entered.insert(dir.ref).second) return;
            auto cursor = medium.OpenDirectory(dir, nullptr);
            for (std::uint32_t i = 0; i < cursor->Slots(); ++i) {
                const MediumEntry e = cursor->Entry(i);
                if (IsEmptyEntry(e.header)) continue;
                const std::string p = path.empty() ? EntryName(e.header) : path + "/" + EntryName(e.header);
                out.push_back({p, e});
                if (IsDirectoryEntry(e.header)) (*this)(e, p, depth + 1);
            }
            cursor->Finish();
        }
    };
    Walk{medium, out, entered}(medium.Root(), "", 0);
    return out;
}

inline std::vector<std::uint8_t> readEntry(Medium& medium, const MediumEntry& entry) {
    std::vector<std::uint8_t> bytes;
    medium.OpenData(entry)->Stream([&](const std::uint8_t* p, std::size_t n) { bytes.insert(bytes.end(), p, p + n); });
    return bytes;
}

inline const ListedEntry* findListed(const std::vector<ListedEntry>& listed, const std::string& path) {
    for (const ListedEntry& e : listed)
        if (e.path == path) return &e;
    return nullptr;
}

inline bool hasFinding(const CheckReport& report, CheckForm form, Severity severity) {
    for (const CheckFinding& f : report.findings)
        if (f.form == form && f.severity == severity) return true;
    return false;
}

}  // namespace ondrel::test

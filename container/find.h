// Finding entries by name over a whole tree: a name pattern, and a walk that
// reports each entry whose name matches, with progress and a way to stop.
// The command line's find and the explorer's filter box use both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "container/charset.h"
#include "container/container.h"

namespace ondrel {

// A pattern over whole QL names (the names as stored, a subdirectory's
// entries with their directory prefix). The pattern is typed text (UTF-8);
// each of its characters stands for the byte that holds it in the chosen
// charset, and a character the charset cannot hold matches no name. Unless
// case-sensitive, letters compare as QDOS compares names (A-Z with a-z, the
// accented capitals 0xA0-0xAB with their small letters 0x80-0x8B).
class NamePattern {
public:
    // '*' stands for any run of characters (none included), '?' for exactly
    // one; every other character for itself. The escapes of a typed PATH
    // (path_text.h) come first: "\\" and "\/" are a backslash and a '/',
    // "\xNN" the byte NN itself, never a wildcard ("\x2A" is a '*').
    static NamePattern Wildcard(std::string_view pattern, Charset charset, bool caseSensitive = false);
    // The names that hold text anywhere; no character is a wildcard. An
    // empty text matches every name.
    static NamePattern Containing(std::string_view text, Charset charset, bool caseSensitive = false);

    bool Matches(std::string_view qlName) const;

private:
    static constexpr std::uint16_t kAnyOne = 0x100;
    static constexpr std::uint16_t kAnyRun = 0x101;

    NamePattern() = default;
    void append(std::string_view text, Charset charset, bool wildcards);

    std::vector<std::uint16_t> elements_;  // folded bytes, kAnyOne, kAnyRun
    bool caseSensitive_ = false;
    bool matchesNothing_ = false;
};

struct FindProgress {
    std::size_t entries = 0;  // entries looked at so far
    std::size_t matches = 0;
};

struct FindCallbacks {
    // Each entry whose name matches, in the order of a depth-first walk in
    // slot order (the order of ls -R); its path starts with the prefix given.
    std::function<void(const TreeEntry&)> onMatch;
    // After each entry; returning false stops the search.
    std::function<bool(const FindProgress&)> progress;
    // A directory that could not be listed to its end (the starting one has
    // the prefix as its path); the search goes on with the next entry.
    std::function<void(const TreeEntry& dir, const std::exception& error)> onDirectoryError;
    // The paths handed over join escaped names (WalkOptions::escapedPaths).
    bool escapedPaths = false;
};

struct FindSummary {
    std::size_t entries = 0;
    std::size_t matches = 0;
    std::size_t errors = 0;  // directories that could not be listed to their end
    bool cancelled = false;
};

// Searches the whole tree below dir (Root() or a directory entry of medium).
// The walk reads each directory unit once at most, however the medium's
// links run.
FindSummary FindEntries(Medium& medium, const MediumEntry& dir, const std::string& prefix, const NamePattern& pattern,
                        const FindCallbacks& callbacks = {});

}  // namespace ondrel

/*
 * Turns typed text into a list of 16-bit elements, tests entry names against that list, and
 * searches a directory tree with the test. Both pattern factories build their list with the same
 * folding rule that Matches applies to the name, so the two sides stay comparable. FindEntries
 * hands WalkTree a visitor that counts, matches, reports and then asks for progress, and gathers
 * the outcome in one summary.
 */
#include "container/find.h"

#include "container/error.h"
#include "container/path_text.h"

namespace ondrel {

namespace {

// Thrown through the walk when the progress callback stops the search.
struct Stop {};

}  // namespace

NamePattern NamePattern::Wildcard(std::string_view pattern, Charset charset, bool caseSensitive) {
    NamePattern p;
    p.caseSensitive_ = caseSensitive;
    for (const TypedName::Piece& piece : ParseTypedName(pattern).pieces) {
        // A byte escape skips append, so \x2A adds the plain value 0x2A and not the run wildcard
        // 0x101.
        if (piece.isByte) {
            const auto byte = static_cast<std::uint8_t>(piece.text[0]);
            p.elements_.push_back(caseSensitive ? byte : foldQlNameByte(byte));
        } else {
            p.append(piece.text, charset, true);
        }
    }
    return p;
}

NamePattern NamePattern::Containing(std::string_view text, Charset charset, bool caseSensitive) {
    NamePattern p;
    p.caseSensitive_ = caseSensitive;
    p.elements_.push_back(kAnyRun);
    p.append(text, charset, false);
    p.elements_.push_back(kAnyRun);
    return p;
}

void NamePattern::append(std::string_view text, Charset charset, bool wildcards) {
    for (const auto& byte : encodeCharacters(text, charset)) {
        if (!byte) {
            // One character without a byte in the charset condemns the whole pattern; Matches then
            // ignores the elements.
            matchesNothing_ = true;
        } else if (wildcards && *byte == '*') {
            elements_.push_back(kAnyRun);
        } else if (wildcards && *byte == '?') {
            elements_.push_back(kAnyOne);
        } else {
            elements_.push_back(caseSensitive_ ? *byte : foldQlNameByte(*byte));
        }
    }
}

bool NamePattern::Matches(std::string_view qlName) const {
    if (matchesNothing_) return false;
    auto byteAt = [&](std::size_t i) {
        const auto b = static_cast<std::uint8_t>(qlName[i]);
        return caseSensitive_ ? b : foldQlNameByte(b);
    };
    // Greedy matching that backtracks to the last run wildcard only: linear
    // in practice, at worst the product of the two lengths.
    std::size_t p = 0, n = 0;
    std::size_t runAt = SIZE_MAX, runFrom = 0;
    while (n < qlName.size()) {
        if (p < elements_.size() && elements_[p] == kAnyRun) {
            runAt = p++;
            runFrom = n;
        } else if (p < elements_.size() && (elements_[p] == kAnyOne || elements_[p] == byteAt(n))) {
            ++p;
            ++n;
        } else if (runAt != SIZE_MAX) {
            // The last run takes one more character and matching resumes behind it. With a*b and
            // aXbYb, the b at index 2 uses up the pattern too early, so the run grows to Xb, then
            // to XbY, and the final b ends both.
            p = runAt + 1;
            n = ++runFrom;
        } else {
            return false;
        }
    }
    while (p < elements_.size() && elements_[p] == kAnyRun) ++p;
    return p == elements_.size();
}

FindSummary FindEntries(Medium& medium, const MediumEntry& dir, const std::string& prefix, const NamePattern& pattern,
                        const FindCallbacks& callbacks) {
    FindSummary summary;
    WalkOptions walk;
    walk.recursive = true;
    walk.escapedPaths = callbacks.escapedPaths;
    walk.onDirectoryError = [&](const TreeEntry& failed, const std::exception& error) {
        ++summary.errors;
        if (callbacks.onDirectoryError) callbacks.onDirectoryError(failed, error);
    };
    auto visit = [&](const TreeEntry& entry) {
        ++summary.entries;
        if (pattern.Matches(EntryName(entry.header))) {
            ++summary.matches;
            if (callbacks.onMatch) callbacks.onMatch(entry);
        }
        // Asked after the counts and onMatch, so the entry on which the caller stops is already in
        // the summary. Stop has no base class, so a handler for std::exception does not catch it.
        if (callbacks.progress && !callbacks.progress({summary.entries, summary.matches})) throw Stop{};
    };
    try {
        WalkTree(medium, dir, prefix, walk, visit);
    } catch (const Stop&) {
        summary.cancelled = true;
    } catch (const QlwaError& error) {
        // The starting directory could not be listed to its end: what was
        // found before stays found.
        TreeEntry start;
        start.path = prefix;
        // Goes through the same handler as the directories below, so the error is counted and
        // reported alike.
        walk.onDirectoryError(start, error);
    }
    return summary;
}

}  // namespace ondrel

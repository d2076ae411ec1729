// QL names and paths as a terminal shows them and as a user types them.
//
// Shown: a path's names are joined with '/'; inside a name "\" is written
// "\\" and "/" is written "\/"; a byte that would be a control character on
// the terminal (below 32, 127, the C1 controls 0x80-0x9F) and a QL code
// without a character (0xC0-0xFF in the QL set) are written "\xNN". What is
// shown can be typed back as a PATH argument.
//
// Typed: a leading "/" is allowed; "\/" stands for a "/" inside a name,
// "\\" for a backslash and "\xNN" (two hex digits) for the byte NN itself; a
// backslash before anything else stands for itself. Each name is matched in
// the chosen charset, then in Windows-1252, then as the typed bytes, so a
// charset never hides a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "container/charset.h"
#include "container/container.h"

namespace ondrel {

// Text bound for a terminal (UTF-8): control characters below 32 (except
// the tab and line ends when keepLayout, as a text view keeps them), 127,
// the C1 controls U+0080-U+009F and bytes that are no well-formed UTF-8
// become "\xNN". Every line of text output that holds container text or a
// name passes through this one function.
std::string TerminalSafe(std::string_view utf8, bool keepLayout = false);

// A QL name (bytes as stored) with "\" and "/" escaped as "\\" and "\/",
// still as bytes; names so escaped join unambiguously with '/'.
std::string EscapedName(std::string_view name);
void AppendEscapedName(std::string& path, std::string_view name);

// Bytes (an escaped path or a name) as a terminal shows them, in charset:
// decoded to UTF-8, controls and QL codes without a character as "\xNN".
std::string ShownText(std::string_view bytes, Charset charset);

// A typed PATH cut into its names, escapes resolved. Each name holds runs of
// typed text (UTF-8) and bytes given as "\xNN". Empty names (a leading or
// doubled '/') are dropped, so "/" and "" name the root.
struct TypedName {
    struct Piece {
        std::string text;  // UTF-8 as typed, or one byte when isByte
        bool isByte = false;
    };
    std::vector<Piece> pieces;
    // The stored name this stands for in charset: each character as the byte
    // that holds it there; nothing when the charset lacks one of them.
    std::optional<std::string> InCharset(Charset charset) const;
    // The typed bytes themselves.
    std::string AsTyped() const;
};
std::vector<TypedName> ParseTypedPath(std::string_view typed);
// Typed text as one name (a find pattern): the same escapes, and a '/' not
// escaped stands for itself.
TypedName ParseTypedName(std::string_view typed);

// An entry found by a typed path, with the names it was found by (bytes as
// stored) and its path escaped (EscapedName of each name joined with '/').
struct FoundEntry {
    TreeEntry entry;
    std::vector<std::string> names;
    std::string escapedPath;
};
// The entry a typed path names: in each directory the first entry (in slot
// order) whose name is the typed name in charset, else the first in
// Windows-1252, else the first whose bytes are the typed ones; when none is,
// the same three tried again with letter case ignored as QDOS ignores it
// (foldQlNameByte). Nothing when a name is not found, when a name goes
// below a file, and for the root.
std::optional<FoundEntry> FindTypedPath(Medium& medium, std::string_view typed, Charset charset);

}  // namespace ondrel

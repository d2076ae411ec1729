/*
 * Converts between stored QL names, terminal text and typed paths. On the way out, separators are
 * escaped on the stored bytes and decoding to UTF-8 is a separate step. On the way in, parseTyped
 * splits the input into names made of text and byte pieces, which stay independent of a charset
 * until InCharset encodes them. FindTypedPath joins the two directions: it parses a path, walks
 * the medium one directory per name, and rebuilds the path from the names as stored, not as typed.
 */
#include "container/path_text.h"

#include <memory>

#include "container/directory.h"

namespace ondrel {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendByteEscape(std::string& out, std::uint32_t value) {
    out += "\\x";
    out.push_back(kHexDigits[(value >> 4) & 15]);
    out.push_back(kHexDigits[value & 15]);
}

bool isControl(char32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string TerminalSafe(std::string_view utf8, bool keepLayout) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t at = pos;
        const std::optional<char32_t> cp = decodeUtf8At(utf8, pos);
        if (!cp) {
            appendByteEscape(out, static_cast<std::uint8_t>(utf8[at]));
        } else if (isControl(*cp) && !(keepLayout && (*cp == '\n' || *cp == '\r' || *cp == '\t'))) {
            // A control code is at most 0x9F here, so two digits hold it. The code point is
            // written, not its UTF-8 bytes: U+0085, stored as C2 85, becomes "\x85".
            appendByteEscape(out, *cp);
        } else {
            out.append(utf8, at, pos - at);
        }
    }
    return out;
}

void AppendEscapedName(std::string& path, std::string_view name) {
    for (const char c : name) {
        if (c == '\\' || c == '/') path.push_back('\\');
        path.push_back(c);
    }
}

std::string EscapedName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    AppendEscapedName(out, name);
    return out;
}

std::string ShownText(std::string_view bytes, Charset charset) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        const char32_t cp = charset == Charset::Ql ? qlCodePoint(b) : windows1252CodePoint(b);
        if (isControl(cp) || cp == 0xFFFD) {
            // The stored byte is written, not the code point it decodes to, so that typing the
            // escape back gives the same byte in either charset.
            appendByteEscape(out, b);
        } else if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else {
            appendUtf8(out, cp);
        }
    }
    return out;
}

std::optional<std::string> TypedName::InCharset(Charset charset) const {
    std::string out;
    for (const Piece& piece : pieces) {
        // A byte piece skips the encoding, so it matches the same stored byte whichever charset is
        // tried.
        if (piece.isByte) {
            out += piece.text;
            continue;
        }
        for (const std::optional<std::uint8_t>& b : encodeCharacters(piece.text, charset)) {
            // One character the charset lacks rejects the whole name, since a partial name could
            // match a different file.
            if (!b) return std::nullopt;
            out.push_back(static_cast<char>(*b));
        }
    }
    return out;
}

std::string TypedName::AsTyped() const {
    std::string out;
    for (const Piece& piece : pieces) out += piece.text;
    return out;
}

namespace {

// Typed text with its escapes resolved: cut into names at each unescaped '/'
// when split, else one name in which '/' stands for itself.
std::vector<TypedName> parseTyped(std::string_view typed, bool split) {
    std::vector<TypedName> names;
    TypedName current;
    // Consecutive characters share one piece, so the bytes of a multi-byte UTF-8 character stay
    // together for encodeCharacters. A byte piece is never extended: text after it starts a new
    // piece.
    auto text = [&current](char c) {
        if (current.pieces.empty() || current.pieces.back().isByte) current.pieces.push_back({});
        current.pieces.back().text.push_back(c);
    };
    auto endName = [&] {
        if (!current.pieces.empty()) names.push_back(std::move(current));
        current = {};
    };
    // With split set, "a\/b/c" gives the two names "a/b" and "c": the escaped slash goes through
    // text() and never reaches endName().
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c == '/' && split) {
            endName();
        } else if (c != '\\' || i + 1 == typed.size()) {
            text(c);
        } else if (typed[i + 1] == '\\' || typed[i + 1] == '/') {
            text(typed[++i]);
        } else if (typed[i + 1] == 'x' && i + 3 < typed.size() && hexValue(typed[i + 2]) >= 0 &&
                   hexValue(typed[i + 3]) >= 0) {
            // The byte is stored without passing the separator test, so "\x2F" puts a slash inside
            // the name and does not split the path.
            current.pieces.push_back(
                {std::string(1, static_cast<char>(hexValue(typed[i + 2]) * 16 + hexValue(typed[i + 3]))), true});
            i += 3;
        } else {
            text(c);
        }
    }
    endName();
    return names;
}

}  // namespace

std::vector<TypedName> ParseTypedPath(std::string_view typed) { return parseTyped(typed, true); }

TypedName ParseTypedName(std::string_view typed) {
    std::vector<TypedName> names = parseTyped(typed, false);
    return names.empty() ? TypedName{} : std::move(names.front());
}

std::optional<FoundEntry> FindTypedPath(Medium& medium, std::string_view typed, Charset charset) {
    const std::vector<TypedName> names = ParseTypedPath(typed);
    if (names.empty()) return std::nullopt;
    FoundEntry found;
    MediumEntry dir = medium.Root();
    for (std::size_t level = 0; level < names.size(); ++level) {
        // Below the first level, found still holds the entry matched on the previous turn. It has
        // to be a directory, and its handle selects the listing to read next.
        if (level > 0) {
            if (!IsDirectoryEntry(found.entry.header)) return std::nullopt;
            dir = found.entry.Entry();
        }
        // The whole directory is collected before matching, because each form is compared with
        // every entry before the next form is tried. A single pass over the slots would let a
        // weaker match in an early slot win.
        std::vector<std::pair<std::int32_t, MediumEntry>> entries;
        ListMediumDirectory(medium, dir, [&](std::uint32_t slot, const MediumEntry& e) {
            entries.emplace_back(static_cast<std::int32_t>(slot), e);
        });
        // The forms the typed name may stand for, in the order they are tried.
        std::vector<std::string> forms;
        for (const Charset c : {charset, Charset::Windows1252}) {
            if (auto form = names[level].InCharset(c)) forms.push_back(std::move(*form));
        }
        forms.push_back(names[level].AsTyped());
        // Points into entries, which lives for this level only, so the fields needed later are
        // copied into found below.
        const std::pair<std::int32_t, MediumEntry>* match = nullptr;
        // An exact name first; then, as QDOS finds names, one that differs
        // from a form in letter case only (the QL's folding of A-Z and its
        // accented capitals).
        const auto folded = [](std::string_view name) {
            std::string out(name);
            for (char& c : out) c = static_cast<char>(foldQlNameByte(static_cast<std::uint8_t>(c)));
            return out;
        };
        // Exact matching runs through all forms before folding starts. With "BOOT" in slot 0 and
        // "boot" in slot 3, typing "boot" finds slot 3; without the second entry, the folded pass
        // finds slot 0.
        for (const bool fold : {false, true}) {
            for (const std::string& form : forms) {
                const std::string wanted = fold ? folded(form) : form;
                for (const auto& e : entries) {
                    if ((fold ? folded(EntryName(e.second.header)) : EntryName(e.second.header)) == wanted) {
                        match = &e;
                        break;
                    }
                }
                if (match) break;
            }
            if (match) break;
        }
        if (!match) return std::nullopt;
        const std::string name = EntryName(match->second.header);
        if (level > 0) {
            found.entry.path += '/';
            found.escapedPath += '/';
        }
        // The plain path takes the name unchanged and the other takes it escaped: "a/b" inside "d"
        // gives "d/a/b" and "d/a\/b". Only the second can be split back into its names.
        found.entry.path += name;
        AppendEscapedName(found.escapedPath, name);
        found.entry.slot = match->first;
        found.entry.depth = static_cast<int>(level);
        found.entry.header = match->second.header;
        found.entry.ref = match->second.ref;
        found.names.push_back(name);
    }
    return found;
}

}  // namespace ondrel

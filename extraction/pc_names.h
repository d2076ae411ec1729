// The PC names of QL entries: one safe path component per QL name, and the
// names of one folder's entries made unique the way the tree extraction
// writes them (the mount and the ZIP export name files the same way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "container/charset.h"
#include "container/directory.h"
#include "extraction/options.h"

namespace ondrel {

// A QL name as one PC path component that every PC system takes: UTF-8
// (the name's bytes taken as Windows-1252, or as the QL character set);
// folder separators of both kinds, control characters (C0, DEL and C1) and
// the characters Windows refuses (< > : " | ? *) become '_', and so do
// trailing dots and spaces; a device name Windows reserves (CON, PRN, AUX,
// NUL, COM1-COM9, LPT1-LPT9, in any case, with or without an extension)
// takes a '_' after it ("con.txt" becomes "con_.txt"); an empty name becomes
// "_", "." and ".." become "_" and "__". FolderNamer keeps the names that
// become equal apart.
std::string SafePcName(std::string_view qlName, Charset charset = Charset::Windows1252);

// The PC names of the entries of one folder, given in slot order: each the
// entry's SafePcName, and when that would meet a name given out before in
// the folder, without regard to letter case, the first free "~2", "~3", ...
// after it. The names met are those of every file the extraction writes
// (the bare file, the Q-emuLator file with its extension), qlay.dir itself,
// and with qlay.dir records the name a record keeps (its first 36 bytes,
// cut at a character boundary): a suffix that would fall outside those
// bytes replaces the name's last characters instead. Naming n equal names
// costs O(n): each name and file shape keeps the number to try next.
class FolderNamer {
public:
    FolderNamer(const ExtractOptions& options, Charset charset);

    std::string Take(const QdosHeader& entry);

    // Candidate names looked at so far (at least one per Take).
    std::size_t Attempts() const { return attempts_; }

private:
    // The files one entry makes differ by shape; a candidate's clash depends
    // only on the candidate and the shape.
    enum class Shape : std::uint8_t { Directory, File, FileWithHeader };

    // The folded names of the files an entry of that shape makes under candidate.
    std::vector<std::string> outputs(const std::string& candidate, Shape shape, const QdosHeader& entry) const;
    bool recorded(Shape shape) const { return shape != Shape::Directory && options_.ExportQLay; }
    bool clashes(const std::string& candidate, Shape shape, const QdosHeader& entry) const;
    void claim(const std::string& candidate, Shape shape, const QdosHeader& entry);
    // The candidate for suffix k without the suffix.
    std::string stemFor(const std::string& base, unsigned k) const;

    ExtractOptions options_;
    Charset charset_;
    std::size_t attempts_ = 0;
    std::unordered_set<std::string> files_;    // folded names of the files and folders given out
    std::unordered_set<std::string> records_;  // folded names kept by qlay.dir records
    // By shape and folded stem: the suffix number to try next. Every number
    // below it, from the first with its count of digits, clashes already.
    std::unordered_map<std::string, unsigned> next_[3];
};

}  // namespace ondrel

// ZIP archives as a QL medium: the archive's folders and files, each file's
// QDOS header from its SMS/QDOS extra field (0xFB4A), and its data streamed
// from libzip.
//
// Opening reads the end-of-central-directory record (ZIP64 too) and walks
// the central directory once, through a bounded window, into a compact table
// of nodes: one per archive entry (its index is the entry's index, which
// libzip uses too), then the root, then the folders that entry paths imply
// without a directory entry of their own. A node keeps the header it is
// listed with and its place in the tree (about 90 bytes an entry), so
// listing a folder reads nothing. libzip itself is loaded and the archive
// opened through it (over the same ByteSource, never by path) only when the
// data of an entry is read.
//
// The header of a file is the 64-byte QDOS header of the central
// directory's SMS/QDOS field ("QDOS02" with 72 bytes, or the older "QZHD"
// with 68), its length field made the directory entry's (the entry's
// uncompressed size plus 64). A file without the field is a data file (type
// 0) of its uncompressed size whose update date is its ZIP time (the
// extended timestamp when there is one, else the DOS time as local time).
// A file's name is the header's name when the field holds one: the bytes a
// QL stored, which the writer's PC name (a charset conversion, a '/' or a
// control character replaced, a "~2" added to tell two names apart) only
// approximates, so what the QL named a file comes back byte for byte.
// Otherwise the name is the entry path's last component, UTF-8 taken to
// Windows-1252 bytes (the default charset), cut to 36 bytes. A folder is
// a directory entry ("name/") or implied by an entry path; its header is
// type 255 with a length of 64 bytes per entry in it plus 64, and it is
// listed where it first appears in the archive.
#pragma once

#include <cstdint>
#include <memory>

#include "container/medium.h"
#include "container/source.h"

namespace ondrel {

// Whether source holds a ZIP archive: an end-of-central-directory record
// that ends the file, or a local file header at byte 0 (an archive cut
// short, which opening then describes). Reads at most the last 64 KiB + 22
// bytes and the first 4.
bool IsZipArchive(ByteSource& source);

// Opens the ZIP archive source holds as a medium. Raises a BilingualError
// (container/bilingual_error.h) naming the ZIP archive and what is wrong
// when its end record or central directory is missing, cut short or
// damaged.
std::unique_ptr<Medium> OpenZipMedium(std::unique_ptr<ByteSource> source);

}  // namespace ondrel

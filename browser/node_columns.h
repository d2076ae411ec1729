// What the explorer's tree shows of a node beside its name: the icon it
// takes, and the Type, Size and Date columns, with the columns' captions and
// the hint an empty tree shows. Free of any widget.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/directory.h"
#include "container/medium.h"

namespace ondrel {

// The icon of a node: a disk for a container, a folder for a directory, and
// for a file by its QDOS type and name.
enum class NodeIcon { Container, Directory, Text, Quill, Executable, Other };

// The icon of a directory entry: a directory by its type (255); an
// executable by its type (1); a Quill document by the QDOS extension _doc;
// a text by _txt, _bas, _asm, _c, _h, _lst, _log or the name boot (letters
// in any case); any other file as other.
NodeIcon EntryIcon(const QdosHeader& entry);

// The columns of a directory or file entry, in language.
struct EntryColumnTexts {
    std::string type;     // the word of the reports for the type (the catalogue's)
    std::string size;     // the data length, human-readable; empty for a directory
    std::string sizeTip;  // the data length in bytes, exactly; empty for a directory
    std::string date;     // the update date, "YYYY-MM-DD HH:MM"; empty when never set (0)
};
EntryColumnTexts EntryColumns(const QdosHeader& entry, std::uint8_t language);

// The Type column of a container: of a QXL.WIN container, and by medium
// ("QXL.WIN", "FLP", "MDV", "ZIP": the formats' own names, the same in both
// languages).
inline constexpr const char* kContainerTypeText = "QXL.WIN";
const char* ContainerTypeText(MediumKind kind);
// The desktop icon theme's name of a container's icon, by medium: a hard
// disk, a floppy disk, a tape cartridge, an archive.
const char* ContainerIconName(MediumKind kind);

// The file dialog's filters for opening a medium, in language: every medium
// together, each medium alone, then all files ("Name (*.a *.b)", Qt's form).
// Media are recognised by their content, so a name outside the filters
// opens the same through "All files".
std::vector<std::string> OpenMediumFilters(std::uint8_t language);

// A number of bytes as people read it: "N bytes" up to 1023, then KiB, MiB
// and GiB with one decimal ("1.5 KiB"; French "1,5 Kio", "N octets").
// Negative lengths (entries shorter than their header) print as bytes.
std::string HumanSize(std::int64_t bytes, std::uint8_t language);

// A QL date (seconds since 1961-01-01 00:00, the QL's own clock, which
// keeps local time) as "YYYY-MM-DD HH:MM".
std::string QlDateText(std::uint32_t seconds);

// How the tree is sorted: by a column, or (column -1) in slot order, the
// order of the directories themselves.
struct TreeSort {
    int column = -1;
    bool descending = false;

    bool operator==(const TreeSort&) const = default;
};

// A click on the header of column: a new column sorts ascending, a second
// click descending, a third goes back to slot order.
TreeSort NextTreeSort(const TreeSort& current, int column);

// The tree's column captions in language: Name, Type, Size, Date.
std::vector<std::string> TreeColumnCaptions(std::uint8_t language);

// What an empty tree says, in language.
std::string EmptyTreeHint(std::uint8_t language);

}  // namespace ondrel

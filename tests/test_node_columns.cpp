// What the explorer's tree shows beside a name: icons by type and name,
// human-readable sizes and QL dates.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "browser/messages.h"
#include "browser/node_columns.h"
#include "container/bytes.h"

using namespace ondrel;

namespace {

// Builds a header by writing its fields at their offsets: length at 0, type at 5, name length at
// 14, name from 16, date at 52. A name must not exceed 36 bytes, or it would run into the date.
// The default length of 64 is a header without data, and date 0 means never set.
QdosHeader entry(std::string_view name, std::uint8_t type, std::uint32_t length = 64, std::uint32_t date = 0) {
    QdosHeader h;
    putBe32(h.bytes().data(), length);
    h.bytes()[5] = type;
    putBe16(h.bytes().data() + 14, static_cast<std::uint16_t>(name.size()));
    std::copy(name.begin(), name.end(), h.bytes().begin() + 16);
    putBe32(h.bytes().data() + 52, date);
    return h;
}

}  // namespace

// The type decides before the name: "prog_doc" of type 1 is an executable, not a Quill document.
// Endings match in either case and need their underscore, so a bare "txt" is Other.
TEST(NodeColumns, IconsByTypeThenByName) {
    const struct {
        const char* name;
        std::uint8_t type;
        NodeIcon icon;
    } cases[] = {
        {"docs", 255, NodeIcon::Directory}, {"prog_doc", 1, NodeIcon::Executable}, {"letter_doc", 0, NodeIcon::Quill},
        {"LETTER_DOC", 0, NodeIcon::Quill}, {"notes_txt", 0, NodeIcon::Text},      {"hello_bas", 0, NodeIcon::Text},
        {"boot", 0, NodeIcon::Text},        {"main_c", 0, NodeIcon::Text},         {"table_bin", 0, NodeIcon::Other},
        {"lib_rel", 2, NodeIcon::Other},    {"txt", 0, NodeIcon::Other},           {"", 7, NodeIcon::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(EntryIcon(entry(c.name, c.type)), c.icon) << c.name;
}

TEST(NodeColumns, SizesAreReadableAndExactInTheTip) {
    const struct {
        std::int64_t bytes;
        const char* english;
        const char* french;
    } cases[] = {
        {0, "0 bytes", "0 octets"},       {1023, "1023 bytes", "1023 octets"},
        {1024, "1.0 KiB", "1,0 Kio"},     {1536, "1.5 KiB", "1,5 Kio"},
        {5 << 20, "5.0 MiB", "5,0 Mio"},  {std::int64_t{3} << 30, "3.0 GiB", "3,0 Gio"},
        {-64, "-64 bytes", "-64 octets"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HumanSize(c.bytes, kEnglish), c.english);
        EXPECT_EQ(HumanSize(c.bytes, kFrench), c.french);
    }
    // The length counts the 64-byte header, which the shown size leaves out. The date is 1154.5
    // days after 1961-01-01, noon on a leap day.
    const EntryColumnTexts exe = EntryColumns(entry("prog", 1, 64 + 1536, 99748800), kEnglish);
    EXPECT_EQ(exe.type, "executable");
    EXPECT_EQ(exe.size, "1.5 KiB");
    EXPECT_EQ(exe.sizeTip, "1536 bytes");
    EXPECT_EQ(exe.date, "1964-02-29 12:00");
    const EntryColumnTexts dir = EntryColumns(entry("docs", 255, 640), kFrench);
    EXPECT_EQ(dir.type, "répertoire");
    // The length of 640 is not shown for a directory.
    EXPECT_EQ(dir.size, "");
    EXPECT_EQ(dir.date, "");  // never set
}

TEST(NodeColumns, QlDatesCountFrom1961) {
    // Seconds are cut off, not rounded: 86399 is still 23:59. The largest 32-bit value must give a
    // date in 2097, so the count has to be treated as unsigned.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "1961-01-01 00:00"},          {86399, "1961-01-01 23:59"},      {99748800, "1964-02-29 12:00"},
        {1235865600, "2000-03-01 00:00"}, {2081939273, "2026-12-22 12:27"}, {4294967295u, "2097-02-06 06:28"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(QlDateText(seconds), text) << seconds;
}

TEST(NodeColumns, HeaderClicksGoAscendingDescendingThenBackToSlotOrder) {
    TreeSort sort;
    // Each click acts on the state the one before it left. A third click on column 2 returns to
    // the default order, and moving from column 3, then descending, to column 1 starts ascending
    // again.
    const std::pair<int, TreeSort> clicks[] = {
        {2, {2, false}}, {2, {2, true}}, {2, {}}, {1, {1, false}}, {3, {3, false}}, {3, {3, true}}, {1, {1, false}},
    };
    for (const auto& [column, expected] : clicks) {
        sort = NextTreeSort(sort, column);
        EXPECT_EQ(sort, expected) << column;
    }
}

// The Open dialog lists every medium, each alone, then all files; the
// container nodes take their medium's words and icon.
TEST(NodeColumns, EachMediumHasItsFilterTypeAndIcon) {
    for (const std::uint8_t language : {kFrench, kEnglish}) {
        const std::vector<std::string> filters = OpenMediumFilters(language);
        // One filter for all media together, four for single media and one for all files. The
        // check must stop the test, as the first and last are used below.
        ASSERT_EQ(filters.size(), 6u);
        for (const char* pattern : {"*.win", "*.img", "*.flp", "*.mdv", "*.zip"}) {
            EXPECT_NE(filters[0].find(pattern), std::string::npos) << pattern;
        }
        EXPECT_EQ(filters.back(), language == kFrench ? "Tous les fichiers (*)" : "All files (*)");
    }
    EXPECT_STREQ(ContainerTypeText(MediumKind::QxlWin), kContainerTypeText);
    // Sets drop duplicates, so a size of 4 shows that no two kinds share a text or an icon.
    std::set<std::string> types, icons;
    for (const MediumKind kind : {MediumKind::QxlWin, MediumKind::Floppy, MediumKind::Microdrive, MediumKind::Zip}) {
        types.insert(ContainerTypeText(kind));
        icons.insert(ContainerIconName(kind));
    }
    EXPECT_EQ(types.size(), 4u);
    EXPECT_EQ(icons.size(), 4u);
}

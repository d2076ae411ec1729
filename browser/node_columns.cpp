/*
 * Turns a directory entry or a medium kind into what the tree and the file dialog show: icons,
 * type words, sizes, dates, captions and filters. EntryColumns gathers the texts of one row,
 * taking the type word from the message catalogue, the size from HumanSize and the date from
 * QlDateText, which relies on civilFromDays for the calendar. The functions keep no state, and
 * those with language-dependent texts take the language as a parameter.
 */
#include "browser/node_columns.h"

#include "container/bilingual.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "browser/messages.h"
#include "container/ql_time.h"

namespace ondrel {

namespace {

std::string lower(std::string_view text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 can have.
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool endsWith(std::string_view text, std::string_view end) {
    // The size test must come first: for a text shorter than end the subtraction would wrap and
    // substr would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Days from 1970-01-01 to a civil date and back (proleptic Gregorian).
void civilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    // Moves day 0 to 0000-03-01. With years starting in March, a leap day is the last day of its
    // year and shifts no month.
    z += 719468;
    // 146097 days make 400 years. The division is rounded down for negative z, so doe stays within
    // 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March, so 10 and 11 are January and February of the next year. Day 0
    // gives yoe 369 in era 4, doy 306 and mp 10, hence 1970-01-01.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe + era * 400) + (m <= 2 ? 1 : 0);
}

}  // namespace

const char* ContainerTypeText(MediumKind kind) {
    switch (kind) {
        // Leaves the switch for the return below, which also serves a kind without a case.
        case MediumKind::QxlWin: break;
        case MediumKind::Floppy: return "FLP";
        case MediumKind::Microdrive: return "MDV";
        case MediumKind::Zip: return "ZIP";
    }
    return kContainerTypeText;
}

const char* ContainerIconName(MediumKind kind) {
    switch (kind) {
        case MediumKind::QxlWin: break;
        case MediumKind::Floppy: return "media-floppy";
        case MediumKind::Microdrive: return "media-tape";
        case MediumKind::Zip: return "package-x-generic";
    }
    return "drive-harddisk";
}

std::vector<std::string> OpenMediumFilters(std::uint8_t language) {
    const Bilingual forms[] = {
        {"Supports QL (*.win *.WIN *.img *.IMG *.flp *.FLP *.mdv *.MDV *.zip *.ZIP)",
         "QL media (*.win *.WIN *.img *.IMG *.flp *.FLP *.mdv *.MDV *.zip *.ZIP)"},
        {"Conteneurs QXL.WIN (*.win *.WIN)", "QXL.WIN containers (*.win *.WIN)"},
        {"Images de disquette QL (*.img *.IMG *.flp *.FLP)", "QL floppy images (*.img *.IMG *.flp *.FLP)"},
        {"Images de microdrive (*.mdv *.MDV)", "Microdrive images (*.mdv *.MDV)"},
        {"Archives ZIP QDOS (*.zip *.ZIP)", "QDOS ZIP archives (*.zip *.ZIP)"},
        {"Tous les fichiers (*)", "All files (*)"},
    };
    std::vector<std::string> out;
    for (const Bilingual& form : forms) out.emplace_back(form.in(language));
    return out;
}

NodeIcon EntryIcon(const QdosHeader& entry) {
    if (IsDirectoryEntry(entry)) return NodeIcon::Directory;
    // The type is tested before the name, so an executable called x_txt keeps the executable icon.
    if (entry.type() == 1) return NodeIcon::Executable;
    const std::string name = lower(EntryName(entry));
    if (endsWith(name, "_doc")) return NodeIcon::Quill;
    static constexpr std::array<std::string_view, 7> kTextEnds = {"_txt", "_bas", "_asm", "_c", "_h", "_lst", "_log"};
    for (std::string_view end : kTextEnds) {
        if (endsWith(name, end)) return NodeIcon::Text;
    }
    if (name == "boot") return NodeIcon::Text;
    return NodeIcon::Other;
}

EntryColumnTexts EntryColumns(const QdosHeader& entry, std::uint8_t language) {
    EntryColumnTexts out;
    out.type = MessageText(language, FileTypeMessage(entry.type()));
    if (!IsDirectoryEntry(entry)) {
        out.size = HumanSize(entry.dataLength(), language);
        out.sizeTip = std::to_string(entry.dataLength()) + " " + MessageText(language, Msg::Bytes);
    }
    if (entry.updateDate() != 0) out.date = QlDateText(entry.updateDate());
    return out;
}

std::string HumanSize(std::int64_t bytes, std::uint8_t language) {
    if (bytes < 1024) return std::to_string(bytes) + " " + MessageText(language, Msg::Bytes);
    static constexpr std::array<Bilingual, 3> kUnits = {{{"Kio", "KiB"}, {"Mio", "MiB"}, {"Gio", "GiB"}}};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // The first division always happens, as bytes is at least 1024 here: 1536 gives 1.5 KiB.
    // 1048576 gives 1024, is divided again and shows 1.0 MiB. GiB is the last unit, so larger
    // values just grow.
    for (value /= 1024; value >= 1024 && unit + 1 < kUnits.size(); value /= 1024) ++unit;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, std::string(kUnits[unit].in(language)).c_str());
    std::string out = text;
    // The unit names hold no point, so only the decimal point can change.
    if (language == kFrench) {
        for (char& c : out) {
            if (c == '.') c = ',';
        }
    }
    return out;
}

std::string QlDateText(std::uint32_t seconds) {
    // Whole days from 1970-01-01, rounded down: dates before 1970 are negative.
    const std::int64_t sinceUnix = QlDateToUnix(seconds);
    // Plain division rounds towards zero. For -1 second this gives day -1 and inDay 86399, thus
    // 1969-12-31 23:59; inDay is never negative.
    const std::int64_t days = (sinceUnix >= 0 ? sinceUnix : sinceUnix - 86399) / 86400;
    const auto inDay = static_cast<unsigned>(sinceUnix - days * 86400);
    int y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u", y, m, d, inDay / 3600, inDay / 60 % 60);
    return text;
}

TreeSort NextTreeSort(const TreeSort& current, int column) {
    if (current.column != column) return {column, false};
    if (!current.descending) return {column, true};
    return {};
}

std::vector<std::string> TreeColumnCaptions(std::uint8_t language) {
    // MessageText would give its error text as a caption for an unknown language, so such a value
    // falls back to English first.
    if (language != kFrench) language = kEnglish;
    return {MessageText(language, Msg::Name), MessageText(language, Msg::Type),
            std::string(Bilingual{"Taille", "Size"}.in(language)), "Date"};
}

std::string EmptyTreeHint(std::uint8_t language) {
    return std::string(Bilingual{"Ouvrez un fichier QXL.WIN par Fichier, Ouvrir (Ctrl+O), ou déposez-le ici.",
                                 "Open a QXL.WIN file with File, Open (Ctrl+O), or drop it here."}
                           .in(language));
}

}  // namespace ondrel

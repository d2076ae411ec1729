#include "extraction/pc_names.h"

#include "extraction/export_file.h"
#include "extraction/qemul_header.h"
#include "extraction/qlay_directory.h"

namespace ondrel {

namespace {

// Characters no PC file name may hold, on any system the files may travel
// to: control characters, the folder separators of both kinds (a backslash
// or a drive letter's colon in an archive's entry name is a path to Windows
// tools), and the characters Windows refuses.
bool isUnsafe(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
        case '/':
        case '\\':
        case '<':
        case '>':
        case ':':
        case '"':
        case '|':
        case '?':
        case '*': return true;
        default: return false;
    }
}

// The device names Windows reserves, whatever their case and extension:
// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9.
bool isReservedDevice(std::string_view stem) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    std::string name;
    for (const char c : stem) name.push_back(upper(c));
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") return true;
    return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) && name[3] >= '1' &&
           name[3] <= '9';
}

std::size_t digits(unsigned k) {
    std::size_t n = 1;
    for (; k >= 10; k /= 10) ++n;
    return n;
}

}  // namespace

std::string SafePcName(std::string_view qlName, Charset charset) {
    const std::string decoded = decodeText(qlName, charset);
    std::string name;
    name.reserve(decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const auto c = static_cast<unsigned char>(decoded[i]);
        // A C1 control (U+0080-U+009F, as Windows-1252 gives 0x81, 0x8D,
        // 0x8F, 0x90 and 0x9D) is two bytes of UTF-8 and one '_'.
        if (c == 0xC2 && i + 1 < decoded.size() && static_cast<unsigned char>(decoded[i + 1]) <= 0x9F) {
            name.push_back('_');
            ++i;
            continue;
        }
        name.push_back(isUnsafe(c) ? '_' : decoded[i]);
    }
    if (name.empty() || name == ".") return "_";
    if (name == "..") return "__";
    // Windows drops trailing dots and spaces, so that "a." would be "a".
    for (std::size_t i = name.size(); i > 0 && (name[i - 1] == '.' || name[i - 1] == ' '); --i) name[i - 1] = '_';
    const std::size_t dot = name.find('.');
    if (isReservedDevice(std::string_view(name).substr(0, dot)))
        name.insert(dot == std::string::npos ? name.size() : dot, "_");
    return name;
}

FolderNamer::FolderNamer(const ExtractOptions& options, Charset charset) : options_(options), charset_(charset) {
    if (options_.ExportQLay) files_.insert(FoldedName(kQLayDirName));
}

std::string FolderNamer::Take(const QdosHeader& entry) {
    const std::string base = SafePcName(EntryName(entry), charset_);
    const Shape shape = IsDirectoryEntry(entry)                           ? Shape::Directory
                        : options_.ExportQEmul && NeedsQEmulHeader(entry) ? Shape::FileWithHeader
                                                                          : Shape::File;
    ++attempts_;
    if (!clashes(base, shape, entry)) {
        claim(base, shape, entry);
        return base;
    }
    auto& next = next_[static_cast<std::size_t>(shape)];
    for (unsigned k = 2;;) {
        const std::size_t width = digits(k);
        const std::string stem = stemFor(base, k);
        // The stem's counter, one per count of digits: a longer suffix may
        // cut the stem shorter, and the numbers of each width start afresh.
        // A byte no UTF-8 text holds, then the width.
        std::string key = FoldedName(stem);
        key.push_back('\xFF');
        key.push_back(static_cast<char>(width));
        unsigned& known = next.try_emplace(std::move(key), k).first->second;
        if (known > k) {
            k = known;
            if (digits(k) != width) continue;
        }
        const std::string candidate = stem + "~" + std::to_string(k);
        ++attempts_;
        known = k + 1;
        if (!clashes(candidate, shape, entry)) {
            claim(candidate, shape, entry);
            return candidate;
        }
        ++k;
    }
}

std::string FolderNamer::stemFor(const std::string& base, unsigned k) const {
    const std::size_t suffix = 1 + digits(k);
    // With qlay.dir records, the suffix has to land inside the 36 bytes a
    // record keeps.
    if (options_.ExportQLay && base.size() + suffix > QdosHeader::kNameField) {
        return std::string(Utf8Prefix(base, QdosHeader::kNameField - suffix));
    }
    return base;
}

std::vector<std::string> FolderNamer::outputs(const std::string& candidate, Shape shape,
                                              const QdosHeader& entry) const {
    if (shape == Shape::Directory) return {FoldedName(candidate)};
    const ExportPlan plan = PlanExport(options_, candidate, entry);
    std::vector<std::string> out;
    if (plan.bareFile) out.push_back(FoldedName(candidate));
    if (plan.qemulFile) out.push_back(FoldedName(plan.qemulName));
    return out;
}

bool FolderNamer::clashes(const std::string& candidate, Shape shape, const QdosHeader& entry) const {
    for (const std::string& name : outputs(candidate, shape, entry)) {
        if (files_.count(name) > 0) return true;
    }
    return recorded(shape) && records_.count(FoldedName(QLayRecordName(candidate))) > 0;
}

void FolderNamer::claim(const std::string& candidate, Shape shape, const QdosHeader& entry) {
    for (std::string& name : outputs(candidate, shape, entry)) files_.insert(std::move(name));
    if (recorded(shape)) records_.insert(FoldedName(QLayRecordName(candidate)));
}

}  // namespace ondrel

#include "extraction/qlay_directory.h"

#include <cstring>
#include <filesystem>
#include <limits>

#include "container/bytes.h"
#include "container/charset.h"
#include "container/error.h"
#include "extraction/export_file.h"
#include "extraction/options.h"

namespace ondrel {

namespace {

constexpr std::size_t kNameOffset = 16;

// The name's code points when it is well-formed UTF-8; false otherwise.
bool utf8CodePoints(std::string_view name, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t at = i;
        const char32_t cp = NextUtf8CodePoint(name, i);
        if (cp == 0xFFFD && name.substr(at, 3) != "\xEF\xBF\xBD") return false;
        out.push_back(cp);
    }
    return true;
}

// The name's characters: as UTF-8 when the whole name is well-formed
// UTF-8, else as Windows-1252 bytes.
std::u32string characters(std::string_view name) {
    std::u32string out;
    if (utf8CodePoints(name, out)) return out;
    const std::string utf8 = decodeWindows1252(name);
    out.clear();
    for (std::size_t k = 0; k < utf8.size();) out.push_back(NextUtf8CodePoint(utf8, k));
    return out;
}

char32_t lowerCase(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // À..Þ, not ×
    switch (c) {
        case 0x0160: return 0x0161;  // Š
        case 0x0152: return 0x0153;  // Œ
        case 0x017D: return 0x017E;  // Ž
        case 0x0178: return 0x00FF;  // Ÿ
        default: return c;
    }
}

}  // namespace

std::string_view QLayRecordName(std::string_view name) {
    if (name.size() <= QdosHeader::kNameField) return name;
    std::u32string ignored;
    if (utf8CodePoints(name, ignored)) return Utf8Prefix(name, QdosHeader::kNameField);
    return name.substr(0, QdosHeader::kNameField);
}

std::u32string FoldedName(std::string_view name) {
    std::u32string out = characters(name);
    for (char32_t& c : out) c = lowerCase(c);
    return out;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) { return FoldedName(a) == FoldedName(b); }

QdosHeader QLayRecord(const QdosHeader& header, std::string_view name) {
    QdosHeader record = header;
    const std::string_view stored = QLayRecordName(name);
    std::uint8_t* field = record.bytes().data() + kNameOffset;
    std::memset(field, ' ', QdosHeader::kNameField);
    std::memcpy(field, stored.data(), stored.size());
    putBe16(record.bytes().data() + 14, static_cast<std::uint16_t>(stored.size()));
    return record;
}

QLayDirectory::QLayDirectory(const std::string& folder) : path_(folder + kQLayDirName) {
    constexpr auto kMode = std::ios::in | std::ios::out | std::ios::binary;
    file_.open(path_, kMode);
    if (!file_.is_open()) {
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(path_, ec);
        if (status.type() != std::filesystem::file_type::not_found) return;
        file_.clear();
        file_.open(path_, kMode | std::ios::trunc);  // creates the missing file
        if (!file_.is_open()) return;
    }
    file_.seekg(0, std::ios::end);
    const std::streamoff size = file_.tellg();
    if (!file_ || size < 0 || size % 64 != 0 || size / 64 > std::numeric_limits<std::int32_t>::max()) {
        file_.close();
        return;
    }
    count_ = static_cast<std::int32_t>(size / 64);
    usable_ = true;
}

QLayDirectory::~QLayDirectory() = default;

QdosHeader QLayDirectory::ReadRecord(std::int32_t i) {
    if (!usable_ || i < 0 || i >= count_) throw QlwaError(kInternalError);
    std::uint8_t raw[QdosHeader::kSize];
    file_.seekg(std::streamoff{i} * 64);
    file_.read(reinterpret_cast<char*>(raw), sizeof raw);
    if (!file_) {
        file_.clear();
        RaiseFileError(13, path_);
    }
    return QdosHeader(raw);
}

void QLayDirectory::WriteRecord(std::int32_t i, const QdosHeader& record) {
    if (!usable_ || i < 0 || i > count_) throw QlwaError(kInternalError);
    file_.seekp(std::streamoff{i} * 64);
    file_.write(reinterpret_cast<const char*>(record.data()), QdosHeader::kSize);
    file_.flush();
    if (!file_) {
        file_.clear();
        RaiseFileError(14, path_);
    }
    if (i == count_) ++count_;
}

QLayDirectory::FindResult QLayDirectory::FindName(std::string_view name) {
    const std::string_view wanted = QLayRecordName(name);
    std::int32_t firstFree = -1;
    for (std::int32_t i = 0; i < count_; ++i) {
        const QdosHeader record = ReadRecord(i);
        if (IsEmptyEntry(record)) {
            if (firstFree < 0) firstFree = i;
            continue;
        }
        if (SameNameIgnoringCase(EntryName(record), wanted)) return {i, true};
    }
    return {firstFree >= 0 ? firstFree : count_, false};
}

void QLayDirectory::StoreEntry(std::int32_t i, const QdosHeader& header, std::string_view name) {
    if (i < 0 || i > count_ || i >= kMaxQLayRecords) throw QlwaError(kBadQLayIndex);
    WriteRecord(i, QLayRecord(header, name));
}

}  // namespace ondrel

/*
 * Serves a ZIP archive as a medium of QDOS directories and files. Opening finds the end record,
 * walks the central directory once and builds a fixed table of nodes: the archive's entries first,
 * then the root, then folders known just from paths. Listings and folder data come from that table
 * alone. File data goes through libzip, which is opened at the first need and reads through the
 * medium's own source. The check walks the central records again, as the nodes do not keep
 * everything it compares. Cursors and readers refer into the table, so they must not outlive the
 * medium.
 */
#include "container/zip_medium.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "container/bilingual_error.h"
#include "container/bytes.h"
#include "container/charset.h"
#include "container/check_text.h"
#include "container/directory.h"
#include "container/libzip.h"
#include "container/medium_bidders.h"
#include "container/path_text.h"
#include "container/ql_time.h"

namespace ondrel {

namespace {

// ZIP's own fields are little-endian.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The upper half is widened before the shift, so that it cannot run into the sign bit of an int.
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | (std::uint32_t{le16(p + 2)} << 16); }
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | (std::uint64_t{le32(p + 4)} << 32); }

constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
// Sizes of the fixed parts of the records. Where a name, extra fields or a comment follow, their
// lengths stand in the fixed part and are added by the code that reads the record.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
// The largest length a 16-bit field can give, which limits how far from the end findEndRecord has
// to look.
constexpr std::size_t kMaxComment = 65535;

// The extra fields this reader uses; extraField steps over others by their length.
constexpr std::uint16_t kZip64FieldId = 0x0001;
constexpr std::uint16_t kTimestampFieldId = 0x5455;
constexpr std::uint16_t kQdosFieldId = 0xFB4A;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
// The two methods refuseUnreadable lets through.
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;

// An archive that cannot be opened: its text in both languages, and what
// the check makes of it (a finding of the archive).
constexpr Bilingual kZipKind{"archive ZIP", "ZIP archive"};

// Throws with a finding attached, which lets checkZip turn a failed opening into a report. The
// number is added to the finding's values just when the caller gives one.
[[noreturn]] void damaged(CheckForm form, std::optional<std::uint64_t> number = std::nullopt) {
    std::vector<CheckValue> values;
    if (number) values.push_back({CheckValue::Kind::Number, *number, {}});
    CheckFinding finding;
    finding.severity = Severity::Error;
    finding.form = form;
    finding.values = std::move(values);
    finding.place = "archive";
    throw BilingualError::OfFinding(kZipKind, std::move(finding));
}

// The texts of an entry whose data cannot be read.
constexpr Bilingual kEncrypted{"l'entrée ZIP est chiffrée : ses données ne peuvent pas être lues",
                               "the ZIP entry is encrypted: its data cannot be read"};
constexpr Bilingual kMethod{
    "l'entrée ZIP est compressée par la méthode {} : seules les données stockées ou compressées par deflate se lisent",
    "the ZIP entry is compressed by method {}: only stored and deflated data can be read"};
// ZipMedium::Check recognises a CRC failure by comparing the exception's text with the English
// text here, so this failure has to be thrown with this constant.
constexpr Bilingual kCrc{"les données de l'entrée ZIP ne correspondent pas à leur CRC",
                         "the ZIP entry's data does not match its CRC"};
// This text and the two below are used by the libzip code alone, so a build without libzip leaves
// them unused.
[[maybe_unused]] constexpr Bilingual kUnreadable{"les données de l'entrée ZIP ne peuvent pas être lues : {}",
                                                 "the ZIP entry's data cannot be read: {}"};
[[maybe_unused]] constexpr Bilingual kEndsEarly{"les données de l'entrée ZIP s'arrêtent avant leur taille",
                                                "the ZIP entry's data ends before its size"};
[[maybe_unused]] constexpr Bilingual kCannotOpen{"l'archive ZIP ne peut pas être ouverte par libzip : {}",
                                                 "the ZIP archive cannot be opened by libzip: {}"};

// Reads a run of the source through one window, so walking the central
// directory takes a few large reads whatever the number of entries.
class Window {
public:
    Window(ByteSource& source, std::uint64_t end) : source_(source), end_(end) {}

    // The n bytes at offset, or nothing when they lie past the window's end.
    const std::uint8_t* At(std::uint64_t offset, std::size_t n) {
        // Written as a subtraction because offset + n could wrap. With the end at 100, 46 bytes at
        // offset 60 are refused, as just 40 are left.
        if (offset > end_ || n > end_ - offset) return nullptr;
        if (offset < start_ || offset + n > start_ + held_) {
            // A miss reads from the requested offset onward: at least n bytes, normally a whole
            // window, but not past the end. Records asked for in rising order are then mostly
            // found in the buffer.
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(std::max(n, kWindow), end_ - offset));
            if (buffer_.size() < want) buffer_.resize(want);
            held_ = source_.readAt(offset, buffer_.data(), want);
            start_ = offset;
            // The source gave less than was asked for. What it gave stays recorded in held_, so a
            // later, smaller request can still be met from it.
            if (held_ < n) return nullptr;
        }
        // The pointer is good until the next call, which may overwrite the buffer or move it.
        return buffer_.data() + (offset - start_);
    }

private:
    static constexpr std::size_t kWindow = std::size_t{1} << 20;
    ByteSource& source_;
    std::uint64_t end_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t start_ = 0;
    std::size_t held_ = 0;
};

// Where the central directory is, from the end records.
struct EndRecord {
    // These come from the end record's own 16-bit and 32-bit fields, or from the ZIP64 record when
    // there is one.
    std::uint64_t entries = 0;
    std::uint64_t directoryOffset = 0;
    std::uint64_t directorySize = 0;
    std::string comment;
};

// The offset of the end-of-central-directory record: the last signature
// whose record and comment end the file, else when loose the last one whose
// comment fits before the end (an archive with bytes after it).
std::optional<std::uint64_t> findEndRecord(ByteSource& source, std::vector<std::uint8_t>& tail,
                                           std::uint64_t& tailStart, bool loose) {
    const std::uint64_t size = source.size();
    if (size < kEndSize) return std::nullopt;
    // At most 22 + 65535 = 65557 bytes are read, the longest end record with its comment; a
    // smaller source is read whole.
    tailStart = size - std::min<std::uint64_t>(size, kEndSize + kMaxComment);
    tail.resize(static_cast<std::size_t>(size - tailStart));
    // Cut to what was really read, so the search does not run over bytes that were not filled.
    tail.resize(source.readAt(tailStart, tail.data(), tail.size()));
    if (tail.size() < kEndSize) return std::nullopt;
    std::optional<std::uint64_t> early;
    // Goes backwards from the last place where a whole record fits. The test lowers the index
    // after comparing, so position 0 is tried too and the unsigned index does not wrap inside the
    // loop.
    for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
        if (le32(tail.data() + at) != kEndSignature) continue;
        const std::size_t ends = at + kEndSize + le16(tail.data() + at + 20);
        if (ends == tail.size()) return tailStart + at;
        // The first such record met going backwards is the one nearest the end, and it is kept.
        // The search still goes on, because a record that ends the file exactly wins even if it
        // lies further forward.
        if (loose && ends < tail.size() && !early) early = tailStart + at;
    }
    return early;
}

EndRecord readEndRecord(ByteSource& source) {
    std::vector<std::uint8_t> tail;
    std::uint64_t tailStart = 0;
    const std::optional<std::uint64_t> at = findEndRecord(source, tail, tailStart, true);
    if (!at) damaged(CheckForm::ZipNoEndRecord);
    const std::uint8_t* e = tail.data() + (*at - tailStart);
    EndRecord end;
    const std::size_t commentLength =
        std::min<std::size_t>(le16(e + 20), tail.size() - static_cast<std::size_t>(*at - tailStart) - kEndSize);
    end.comment.assign(reinterpret_cast<const char*>(e + kEndSize), commentLength);
    // Disk numbers other than 0 mean an archive in several parts. In the second field 0xFFFF is
    // let through, since ZIP64 uses all ones to say that the value stands in its own record.
    if (le16(e + 4) != 0 || (le16(e + 6) != 0 && le16(e + 6) != 0xFFFF)) damaged(CheckForm::ZipSeveralDisks);
    end.entries = le16(e + 10);
    end.directorySize = le32(e + 12);
    end.directoryOffset = le32(e + 16);
    std::uint64_t limit = *at;  // the central directory ends before this
    // A field of all ones sends the reader to the ZIP64 record. If that record is not found, the
    // archive is refused, as the real value is unknown.
    const bool zip64 = end.entries == 0xFFFF || end.directorySize == 0xFFFFFFFF || end.directoryOffset == 0xFFFFFFFF;
    // The locator stands directly before the end record. It is looked for even when no field is
    // all ones, and if it is there, the ZIP64 values replace the short ones.
    if (*at >= kZip64LocatorSize) {
        std::array<std::uint8_t, kZip64LocatorSize> locator{};
        if (source.readAt(*at - kZip64LocatorSize, locator.data(), locator.size()) == locator.size() &&
            le32(locator.data()) == kZip64LocatorSignature) {
            const std::uint64_t recordAt = le64(locator.data() + 8);
            std::array<std::uint8_t, kZip64EndSize> record{};
            // The record must lie wholly before the locator, and the first comparison keeps the
            // subtraction from wrapping. With the end record at 1000 the locator is at 980, so the
            // 56-byte record may start at 924 at the latest.
            if (recordAt > *at - kZip64LocatorSize || *at - kZip64LocatorSize - recordAt < kZip64EndSize ||
                source.readAt(recordAt, record.data(), record.size()) != record.size() ||
                le32(record.data()) != kZip64EndSignature) {
                damaged(CheckForm::ZipZip64Damaged);
            }
            if (le32(record.data() + 16) != 0 || le32(record.data() + 20) != 0) {
                damaged(CheckForm::ZipSeveralDisks);
            }
            end.entries = le64(record.data() + 32);
            end.directorySize = le64(record.data() + 40);
            end.directoryOffset = le64(record.data() + 48);
            // The ZIP64 record comes before the locator, so the directory now has to end before
            // it.
            limit = recordAt;
        } else if (zip64) {
            damaged(CheckForm::ZipZip64Damaged);
        }
    } else if (zip64) {
        damaged(CheckForm::ZipZip64Damaged);
    }
    // With a limit of 1000, a directory at 900 may hold 100 bytes but not 101. Comparing the
    // offset first keeps the subtraction from wrapping.
    if (end.directoryOffset > limit || end.directorySize > limit - end.directoryOffset) {
        damaged(CheckForm::ZipDirectoryPastEnd);
    }
    return end;
}

// One record of the central directory, its texts pointing into the window.
struct CentralRecord {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
    // Like extra, this is lost at the next request to the window, so whatever must last is copied
    // before the next record is read.
    std::string_view name;
    const std::uint8_t* extra = nullptr;
    std::size_t extraSize = 0;
    // Added to the record's offset, this gives the offset of the next one.
    std::size_t length = 0;  // of the whole record
};

// The data of the extra field id within fields, if there is one.
std::optional<std::pair<const std::uint8_t*, std::size_t>> extraField(const std::uint8_t* fields, std::size_t size,
                                                                      std::uint16_t id) {
    // Each field has an id and a length of two bytes each, then its data. Even an empty field
    // moves the position on by 4, so the loop ends.
    for (std::size_t at = 0; at + 4 <= size;) {
        const std::uint16_t fieldId = le16(fields + at);
        const std::size_t n = le16(fields + at + 2);
        // A field that runs past the end stops the search. Fields before it were already compared,
        // so damage behind the wanted field does not hide it.
        if (at + 4 + n > size) break;
        if (fieldId == id) return std::make_pair(fields + at + 4, n);
        at += 4 + n;
    }
    return std::nullopt;
}

// The record at offset, or nothing when it is not a whole central record.
std::optional<CentralRecord> readCentral(Window& window, std::uint64_t offset) {
    // Asked for in two steps: the fixed 46 bytes give the three lengths, then the whole record is
    // requested.
    const std::uint8_t* p = window.At(offset, kCentralSize);
    if (p == nullptr || le32(p) != kCentralSignature) return std::nullopt;
    const std::size_t nameLength = le16(p + 28), extraLength = le16(p + 30), commentLength = le16(p + 32);
    const std::size_t length = kCentralSize + nameLength + extraLength + commentLength;
    // The window may have moved its buffer to hold the whole record, so the pointer is taken again
    // and the earlier one must not be used.
    p = window.At(offset, length);
    if (p == nullptr) return std::nullopt;
    CentralRecord r;
    r.flags = le16(p + 8);
    r.method = le16(p + 10);
    r.dosTime = le16(p + 12);
    r.dosDate = le16(p + 14);
    r.crc = le32(p + 16);
    r.compressedSize = le32(p + 20);
    r.size = le32(p + 24);
    r.localOffset = le32(p + 42);
    r.name = std::string_view(reinterpret_cast<const char*>(p + kCentralSize), nameLength);
    r.extra = p + kCentralSize + nameLength;
    r.extraSize = extraLength;
    r.length = length;
    // The ZIP64 field holds, in this order, the sizes and the offset whose
    // 32-bit fields are all ones.
    if (r.size == 0xFFFFFFFF || r.compressedSize == 0xFFFFFFFF || r.localOffset == 0xFFFFFFFF) {
        // Without a ZIP64 field the all-ones values are kept as they are.
        if (const auto field = extraField(r.extra, r.extraSize, kZip64FieldId)) {
            std::size_t at = 0;
            // Just the fields of all ones take up room in the ZIP64 data. If the local offset
            // alone is all ones, its value is the first 8 bytes, not the third group of 8.
            for (std::uint64_t* value : {&r.size, &r.compressedSize, &r.localOffset}) {
                if (*value != 0xFFFFFFFF) continue;
                if (at + 8 > field->second) return std::nullopt;
                *value = le64(field->first + at);
                at += 8;
            }
        }
    }
    return r;
}

// The 64-byte QDOS header of an SMS/QDOS field: "QDOS02" and two zero
// bytes before it in 72 bytes, or "QZHD" in 68.
std::optional<QdosHeader> qdosHeaderOf(const std::uint8_t* data, std::size_t size) {
    // The size is compared first, so memcmp does not read past a shorter field. Both forms leave
    // exactly 64 bytes after their prefix.
    if (size == 72 && std::memcmp(data, "QDOS02", 6) == 0) return QdosHeader(data + 8);
    if (size == 68 && std::memcmp(data, "QZHD", 4) == 0) return QdosHeader(data + 4);
    return std::nullopt;
}

// A Unix time as a QL date, held within what the field can hold.
std::uint32_t qlDateOf(std::int64_t unixTime) {
    // Computed in 64 bits before the clamp. Unix time 0 gives 283996800, and a time before 1961
    // gives 0 instead of wrapping to a late date.
    const std::int64_t ql = unixTime + kQlEpochToUnix;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(ql, 0, std::numeric_limits<std::uint32_t>::max()));
}

// The time of an entry: its extended timestamp when it has one (Unix
// seconds, UTC), else its DOS date and time, local time.
std::uint32_t zipTime(const CentralRecord& r) {
    if (const auto field = extraField(r.extra, r.extraSize, kTimestampFieldId)) {
        // One flag byte and four bytes of time are needed; bit 0 says that the modification time
        // is there.
        if (field->second >= 5 && (field->first[0] & 0x01) != 0) {
            // The value is signed, so a time before 1970 stays negative until qlDateOf shifts it.
            return qlDateOf(static_cast<std::int32_t>(le32(field->first + 1)));
        }
    }
    // The DOS fields pack several numbers into 16 bits, with years counted from 1980 and seconds
    // in steps of two. Time 0x6C30 gives hour 13, minute 33 and 16 * 2 = 32 seconds.
    std::tm tm{};
    tm.tm_year = 80 + (r.dosDate >> 9);
    tm.tm_mon = ((r.dosDate >> 5) & 0x0F) - 1;
    tm.tm_mday = r.dosDate & 0x1F;
    tm.tm_hour = r.dosTime >> 11;
    tm.tm_min = (r.dosTime >> 5) & 0x3F;
    tm.tm_sec = (r.dosTime & 0x1F) * 2;
    // Leaves it to mktime to find out whether summer time applied at that date.
    tm.tm_isdst = -1;
    // An entry without a DOS date gets QL date 0, the same as one that mktime cannot convert.
    if (r.dosDate == 0) return 0;
    const std::time_t t = std::mktime(&tm);
    return t == static_cast<std::time_t>(-1) ? 0 : qlDateOf(t);
}

bool isUtf8(std::string_view text) {
    // The decoder moves the position on itself. An empty text counts as UTF-8.
    for (std::size_t at = 0; at < text.size();) {
        if (!decodeUtf8At(text, at)) return false;
    }
    return true;
}

// An entry path's component as QL bytes: UTF-8 (flagged, or valid) in
// Windows-1252, anything else as it is.
std::string qlNameOf(std::string_view component, std::uint16_t flags) {
    // Text without the flag is converted as well if its bytes form valid UTF-8, so just unflagged
    // bytes that do not are passed on unchanged.
    if ((flags & kFlagUtf8) != 0 || isUtf8(component)) return encodeWindows1252(component);
    return std::string(component);
}

void setName(QdosHeader& h, std::string_view name) {
    // A longer name is cut to the field, and the length written below is that of the cut name. The
    // field is cleared first, so a shorter name leaves no bytes of an earlier one behind it.
    const std::size_t n = std::min(name.size(), QdosHeader::kNameField);
    std::fill(h.bytes().begin() + 16, h.bytes().begin() + 16 + QdosHeader::kNameField, std::uint8_t{0});
    std::memcpy(h.bytes().data() + 16, name.data(), n);
    putBe16(h.bytes().data() + 14, static_cast<std::uint16_t>(n));
}

// An entry path split into its components, and what it had to lose.
struct EntryPath {
    // These point into the name that was split, so they last no longer than the record's text
    // does.
    std::vector<std::string_view> components;
    bool folder = false;  // ends in '/'
    bool absolute = false;
    bool dotDot = false;
};

EntryPath splitPath(std::string_view name) {
    EntryPath path;
    path.folder = !name.empty() && name.back() == '/';
    path.absolute = !name.empty() && name.front() == '/';
    std::size_t at = 0;
    // A missing slash counts as one at the end of the name, and the position after it ends the
    // loop. For example, "/a/./b/" gives the components a and b, with folder and absolute set.
    // Empty parts and "." are dropped, but ".." is kept as an ordinary component and just noted,
    // so it does not climb to the parent.
    while (at <= name.size()) {
        const std::size_t slash = std::min(name.find('/', at), name.size());
        const std::string_view part = name.substr(at, slash - at);
        if (!part.empty() && part != ".") path.components.push_back(part);
        if (part == "..") path.dotDot = true;
        at = slash + 1;
    }
    return path;
}

// The key of a folder in the table of those met: its parent's node and its
// own path component, so that a path costs one look-up per component.
std::string folderKey(std::uint32_t parent, std::string_view component) {
    // The parent takes a fixed number of bytes, so two different pairs of parent and component
    // cannot give the same key. The component goes in as the archive spells it: names that differ
    // in letter case are separate folders here, and the check reports them.
    std::string key(sizeof parent, '\0');
    std::memcpy(key.data(), &parent, sizeof parent);
    key += component;
    return key;
}

// How the data of an entry can be read.
enum class Access : std::uint8_t { Readable, Encrypted, Method };

}  // namespace

class ZipMedium;

namespace {

// One node of the tree: an archive entry, the root or an implied folder.
struct Node {
    QdosHeader header;             // as listed: the length of a directory entry
    std::uint64_t size = 0;        // the data's size: uncompressed, or the folder's records
    std::uint32_t parent = 0;      // the folder node holding it
    // With childCount this marks the folder's stretch of the children table. Both are final once
    // index has run.
    std::uint32_t firstChild = 0;  // in the children table
    std::uint32_t childCount = 0;  //
    std::uint16_t method = 0;      // the compression method
    bool folder = false;           //
    // Stays false for the root, for an entry whose path has no component and for a repeated entry
    // of a folder already met.
    bool listed = false;           // in its folder's listing
    bool encrypted = false;        //
};

}  // namespace

#ifndef ONDREL_NO_LIBZIP
namespace {

// The archive opened through libzip over the medium's source, for reading
// the data of its entries.
class LibZipArchive {
public:
    explicit LibZipArchive(ByteSource& source) : source_(source) {
        const LibZip& z = Zip();
        // Set up before libzip gets the callback, which may write to this error as soon as the
        // archive is being opened.
        z.zip_error_init(&error_);
        zip_error_t error;
        z.zip_error_init(&error);
        // libzip keeps this object's address for its callbacks, so the object must stay where it
        // is, and copying is disabled.
        zip_source_t* adapter = z.zip_source_function_create(&LibZipArchive::Callback, this, &error);
        if (adapter == nullptr) fail(error);
        archive_ = z.zip_open_from_source(adapter, ZIP_RDONLY, &error);
        if (archive_ == nullptr) {
            // A failed opening leaves the adapter with the caller, so it is freed here. After a
            // successful one it belongs to the archive and goes with it.
            z.zip_source_free(adapter);
            fail(error);
        }
        z.zip_error_fini(&error);
    }
    ~LibZipArchive() {
        // Closes the archive without writing anything.
        if (archive_ != nullptr) Zip().zip_discard(archive_);
        Zip().zip_error_fini(&error_);
    }
    LibZipArchive(const LibZipArchive&) = delete;
    LibZipArchive& operator=(const LibZipArchive&) = delete;

    zip_t* get() const { return archive_; }

private:
    [[noreturn]] void fail(zip_error_t& error) {
        // The text is copied out before the error that holds it is released.
        const std::string reason = Zip().zip_error_strerror(&error);
        Zip().zip_error_fini(&error);
        // The constructor is about to throw, so the destructor will not run and the member has to
        // be released here.
        Zip().zip_error_fini(&error_);
        throw BilingualError::Of(kCannotOpen, reason);
    }

    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<LibZipArchive*>(self)->handle(data, length, command);
    }

    // Answers libzip's commands from the byte source, with offset_ as the read position. Failures
    // are noted in error_ and returned as -1; libzip then asks for the details with
    // ZIP_SOURCE_ERROR.
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        const LibZip& z = Zip();
        switch (command) {
            case ZIP_SOURCE_OPEN: offset_ = 0; return 0;
            case ZIP_SOURCE_READ:
                if (length == 0) return 0;
                // An exception must not pass through libzip's C code, so it becomes a read error
                // there.
                try {
                    const std::size_t n =
                        source_.readAt(offset_, static_cast<std::uint8_t*>(data), static_cast<std::size_t>(length));
                    offset_ += n;
                    return static_cast<zip_int64_t>(n);
                } catch (const std::exception&) {
                    z.zip_error_set(&error_, ZIP_ER_READ, 0);
                    return -1;
                }
            case ZIP_SOURCE_CLOSE: return 0;
            case ZIP_SOURCE_STAT: {
                auto* stat = static_cast<zip_stat_t*>(data);
                z.zip_stat_init(stat);
                // The size is the one value given, and the valid bit tells libzip so.
                stat->size = source_.size();
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_SEEK: {
                if (length < sizeof(zip_source_args_seek_t)) break;
                const auto* args = static_cast<const zip_source_args_seek_t*>(data);
                const std::int64_t base = args->whence == SEEK_SET   ? 0
                                          : args->whence == SEEK_CUR ? static_cast<std::int64_t>(offset_)
                                                                     : static_cast<std::int64_t>(source_.size());
                const std::int64_t to = base + args->offset;
                // The end itself is a valid position. A target outside the source leaves offset_
                // as it was and goes to the invalid-argument error below the switch.
                if (to < 0 || static_cast<std::uint64_t>(to) > source_.size()) break;
                offset_ = static_cast<std::uint64_t>(to);
                return 0;
            }
            case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(offset_);
            case ZIP_SOURCE_ERROR: return z.zip_error_to_data(&error_, data, length);
            case ZIP_SOURCE_FREE: return 0;
            case ZIP_SOURCE_SUPPORTS:
                // The list of commands must end with -1, and a command answered above has to be
                // named here for libzip to use it.
                return z.zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                        ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                        ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
            default: z.zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
        // Reached by the cases that leave the switch with break, which are the refused seeks.
        z.zip_error_set(&error_, ZIP_ER_INVAL, 0);
        return -1;
    }

    ByteSource& source_;
    zip_error_t error_;
    zip_t* archive_ = nullptr;
    std::uint64_t offset_ = 0;
};

// One entry's data as libzip decompresses it, read forward; a read before
// where it stands opens the entry again (or seeks, for stored data).
class LibZipFile {
public:
    // stored: the data is not compressed, which libzip can seek in.
    LibZipFile(zip_t* archive, std::uint64_t index, bool stored) : archive_(archive), index_(index), stored_(stored) {
        open();
    }
    ~LibZipFile() { close(); }
    LibZipFile(const LibZipFile&) = delete;
    LibZipFile& operator=(const LibZipFile&) = delete;

    std::uint64_t Position() const { return position_; }

    // Up to n bytes; 0 at the end of the data.
    std::size_t Read(std::uint8_t* out, std::size_t n) {
        const zip_int64_t got = Zip().zip_fread(file_, out, n);
        if (got < 0) raise();
        // This count follows libzip's own position, and MoveTo relies on it to decide whether to
        // skip or start again.
        position_ += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    }

    // To data offset `offset`: seeking where libzip can, else from the start
    // again and skipping through a bounded buffer.
    void MoveTo(std::uint64_t offset, std::vector<std::uint8_t>& scratch) {
        if (offset == position_) return;
        if (stored_) {
            if (Zip().zip_fseek(file_, static_cast<zip_int64_t>(offset), SEEK_SET) == 0) {
                position_ = offset;
                return;
            }
            // A failed seek stays the file's error: it is opened again.
            close();
            open();
        } else if (offset < position_) {
            close();
            open();
        }
        // Reads and throws away what lies before the target. From position 1000 to 200000 that is
        // three reads of 65536 bytes and one of 2392; going back to an earlier offset starts from
        // 0 after the reopening.
        if (scratch.size() < kSkip) scratch.resize(kSkip);
        while (position_ < offset) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kSkip, offset - position_));
            // The data ended before the target. No error is raised here: the caller has to compare
            // Position with what it asked for.
            if (Read(scratch.data(), want) == 0) break;
        }
    }

private:
    static constexpr std::size_t kSkip = std::size_t{64} << 10;

    void open() {
        // A newly opened entry starts at its first byte, whatever was read before.
        position_ = 0;
        file_ = Zip().zip_fopen_index(archive_, index_, 0);
        if (file_ == nullptr) {
            const int code = Zip().zip_error_code_zip(Zip().zip_get_error(archive_));
            // The codes for a missing password, a wrong one and an unsupported encryption all give
            // the one text about encrypted entries.
            if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP) {
                throw BilingualError::Of(kEncrypted);
            }
            throw BilingualError::Of(kUnreadable, std::string(Zip().zip_strerror(archive_)));
        }
    }
    void close() {
        if (file_ != nullptr) Zip().zip_fclose(file_);
        // If open throws after this, the destructor finds no file and does not close it twice.
        file_ = nullptr;
    }
    [[noreturn]] void raise() {
        zip_error_t* error = Zip().zip_file_get_error(file_);
        // A CRC failure gets its own text, so the check can report it apart from other read
        // errors.
        if (Zip().zip_error_code_zip(error) == ZIP_ER_CRC) throw BilingualError::Of(kCrc);
        throw BilingualError::Of(kUnreadable, std::string(Zip().zip_error_strerror(error)));
    }

    zip_t* archive_;
    std::uint64_t index_;
    bool stored_;
    zip_file_t* file_ = nullptr;
    std::uint64_t position_ = 0;
};

}  // namespace
#endif  // ONDREL_NO_LIBZIP

class ZipMedium : public Medium {
public:
    // The whole tree is built here, so a damaged directory throws now and not during a listing.
    explicit ZipMedium(std::unique_ptr<ByteSource> source) : source_(std::move(source)) { index(); }
    ~ZipMedium() override;

    MediumKind Kind() const override { return MediumKind::Zip; }
    // An entry's index means nothing outside the reader.
    std::optional<std::uint64_t> ListedNumber(const MediumEntry&) const override { return std::nullopt; }
    // The entry's handle is the node number, which NodeAt turns back into the node.
    MediumEntry Root() override { return {nodes_[root_].header, root_}; }
    std::unique_ptr<DirectoryCursor> OpenDirectory(const MediumEntry& dir, WalkBounds* bounds) override;
    std::unique_ptr<EntryReader> OpenData(const MediumEntry& file) override;
    std::vector<MediumFact> Facts() const override;
    CheckReport Check(const CheckCallbacks& callbacks) override;
    ByteSource& Source() override { return *source_; }

    const Node& NodeAt(std::uint64_t ref) const {
        // Handles come from outside this class, so they are tested here. Child and ChildHeader
        // have no such test: their callers keep the slot below the folder's childCount.
        if (ref >= nodes_.size()) throw QlwaError(errors::kPastEndOfBuffer);
        return nodes_[ref];
    }
    const QdosHeader& ChildHeader(const Node& folder, std::uint32_t slot) const {
        return nodes_[children_[folder.firstChild + slot]].header;
    }
    std::uint32_t Child(const Node& folder, std::uint32_t slot) const { return children_[folder.firstChild + slot]; }
#ifndef ONDREL_NO_LIBZIP
    zip_t* Archive() {
        // Opened at the first request for file data, so listing an archive does not need libzip.
        if (!archive_) archive_ = std::make_unique<LibZipArchive>(*source_);
        return archive_->get();
    }
#endif

private:
    void index();
    std::string PathOf(std::uint32_t node) const;

    std::unique_ptr<ByteSource> source_;
    EndRecord end_;
    std::vector<Node> nodes_;              // the entries, then the root, then the implied folders
    std::vector<std::uint32_t> children_;  // each folder's nodes, in listing order
    // Equal to the number of archive entries, so node numbers below it are also the indexes libzip
    // uses for them.
    std::uint32_t root_ = 0;
#ifndef ONDREL_NO_LIBZIP
    // Declared after source_ and so destroyed before it, as closing the archive may still call
    // back into the source.
    std::unique_ptr<LibZipArchive> archive_;
#endif
};

ZipMedium::~ZipMedium() = default;

// Works in stages: each record becomes a node and its missing parents become implied folders, the
// root and those folders are put behind the entries, and the children are laid out in one table.
// Lengths come last because a folder's size depends on its final number of children.
void ZipMedium::index() {
    end_ = readEndRecord(*source_);
    // Each record takes 46 bytes at least: a count beyond what the
    // directory can hold is found at the first record past its end.
    if (end_.entries > std::numeric_limits<std::uint32_t>::max() / 2) {
        damaged(CheckForm::ZipTooManyEntries, end_.entries);
    }
    const auto entries = static_cast<std::uint32_t>(end_.entries);
    root_ = entries;
    // The room is limited by the directory's real size. A count of 1000000 with a directory of 460
    // bytes reserves for 10 entries and the root.
    nodes_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entries, end_.directorySize / kCentralSize)) + 1);

    std::vector<Node> implied;
    std::unordered_map<std::string, std::uint32_t> folders;  // by folderKey
    std::vector<std::uint32_t> order;                        // the nodes in the order they are met
    order.reserve(nodes_.capacity());

    // The folder node for the first n components of path, made (with those
    // above it) when no entry made it before.
    const auto folderFor = [&](const std::vector<std::string_view>& components, std::size_t n,
                               std::uint16_t flags) -> std::uint32_t {
        std::uint32_t parent = root_;
        for (std::size_t k = 0; k < n; ++k) {
            // The 0 is a placeholder that is replaced below when the folder is new. Either way the
            // stored number becomes the parent for the next component.
            const auto [found, made] = folders.try_emplace(folderKey(parent, components[k]), 0);
            if (made) {
                Node folder;
                folder.folder = true;
                folder.listed = true;
                folder.parent = parent;
                folder.header.bytes()[5] = 255;
                setName(folder.header, qlNameOf(components[k], flags));
                // The number this folder will have once the root and the implied folders are put
                // behind the entries. With 3 entries the root is 3 and the first implied folder is
                // 4.
                found->second = static_cast<std::uint32_t>(root_ + 1 + implied.size());
                implied.push_back(folder);
                // A folder is placed where the first path through it appears, before the entry
                // that made it necessary.
                order.push_back(found->second);
            }
            parent = found->second;
        }
        return parent;
    };

    Window window(*source_, end_.directoryOffset + end_.directorySize);
    std::uint64_t at = end_.directoryOffset;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::optional<CentralRecord> r = readCentral(window, at);
        // Entries are numbered from 1 in the message.
        if (!r) damaged(CheckForm::ZipRecordDamaged, i + 1);
        at += r->length;
        Node node;
        node.method = r->method;
        node.encrypted = (r->flags & kFlagEncrypted) != 0;
        node.size = r->size;
        const EntryPath path = splitPath(r->name);
        const auto field = extraField(r->extra, r->extraSize, kQdosFieldId);
        const std::optional<QdosHeader> qdos = field ? qdosHeaderOf(field->first, field->second) : std::nullopt;
        if (qdos) node.header = *qdos;
        // Bytes 52 to 55 hold the date. An entry with a QDOS header keeps the one it brought.
        if (!qdos) putBe32(node.header.bytes().data() + 52, zipTime(*r));
        const std::string name = path.components.empty() ? std::string() : qlNameOf(path.components.back(), r->flags);
        // A QDOS header without a name takes the last component of the archive path, like an entry
        // that has no such header.
        if (!qdos || node.header.nameLength() == 0) setName(node.header, name);
        if (path.components.empty()) {
            // Even an entry that is not listed takes up its place, since node numbers must stay
            // equal to the archive's indexes.
            nodes_.push_back(node);  // listed nowhere; the check says why
            continue;
        }
        node.parent = folderFor(path.components, path.components.size() - 1, r->flags);
        if (path.folder) {
            node.folder = true;
            node.header.bytes()[5] = 255;
            // Entered under its own number, so later paths through this folder find this entry
            // instead of making an implied one.
            const auto [found, made] = folders.emplace(folderKey(node.parent, path.components.back()), i);
            if (!made) {
                // A folder met before (implied, or a second entry for it):
                // the first directory entry gives the header of an implied
                // one, and this entry is listed nowhere.
                if (found->second > root_) {
                    Node& folder = implied[found->second - root_ - 1];
                    const std::uint8_t* from = node.header.data();
                    // Just bytes 52 to 63 and byte 4 are taken over. The type stays, and the
                    // length is computed at the end for every node.
                    std::copy(from + 52, from + 64, folder.header.bytes().begin() + 52);
                    std::copy(from + 4, from + 5, folder.header.bytes().begin() + 4);
                    if (qdos && qdos->nameLength() != 0) setName(folder.header, EntryName(*qdos));
                }
                nodes_.push_back(node);
                continue;
            }
        }
        node.listed = true;
        order.push_back(i);
        nodes_.push_back(node);
    }
    // An implied folder whose directory entry came after an entry inside it
    // stays the implied node, with the entry's dates and access.
    Node root;
    root.folder = true;
    root.listed = false;
    root.header.bytes()[5] = 255;
    // Exactly one node per entry has been added by now, so the root lands at index root_ and the
    // implied folders follow in the order they were numbered.
    nodes_.push_back(root);
    nodes_.insert(nodes_.end(), implied.begin(), implied.end());
    std::vector<Node>().swap(implied);
    folders = {};

    // The children of each folder, in the order met.
    for (const std::uint32_t id : order) ++nodes_[nodes_[id].parent].childCount;
    // Gives each folder its stretch of the table: child counts of 2, 0 and 3 give the starts 0, 2
    // and 2 and a table of 5. The counts are then set back to 0, because the next loop uses them
    // as fill positions and brings them up to the same values again.
    std::uint32_t next = 0;
    for (Node& n : nodes_) {
        n.firstChild = next;
        next += n.childCount;
        n.childCount = 0;
    }
    children_.resize(next);
    for (const std::uint32_t id : order) {
        Node& parent = nodes_[nodes_[id].parent];
        // The number of children placed so far is the next free place, which keeps them in the
        // order met.
        children_[parent.firstChild + parent.childCount++] = id;
    }
    for (Node& n : nodes_) {
        // A folder's data is one 64-byte record per child: 3 children give a size of 192 and a
        // header length of 256.
        if (n.folder) n.size = std::uint64_t{n.childCount} * QdosHeader::kSize;
        // The header's length counts its own 64 bytes and is held at the 32-bit maximum for larger
        // data. The exact size stays in the node, and the readers use that one.
        const std::uint64_t length = n.size + QdosHeader::kSize;
        putBe32(n.header.bytes().data(),
                static_cast<std::uint32_t>(std::min<std::uint64_t>(length, std::numeric_limits<std::uint32_t>::max())));
    }
}

namespace {

class ZipCursor : public DirectoryCursor {
public:
    // Keeps references into the node table, which does not change after index has run.
    ZipCursor(const ZipMedium& medium, const Node& folder) : medium_(medium), folder_(folder) {}
    // A file has no slots, so opening one as a directory gives an empty listing.
    std::uint32_t Slots() const override { return folder_.folder ? folder_.childCount : 0; }
    MediumEntry Entry(std::uint32_t slot) override {
        if (slot >= Slots()) throw QlwaError(errors::kPastEndOfBuffer);
        const std::uint32_t child = medium_.Child(folder_, slot);
        return {medium_.NodeAt(child).header, child};
    }
    void Finish() override {}

private:
    const ZipMedium& medium_;
    const Node& folder_;
};

// A folder's data, as a QDOS directory holds it after its own header: the
// header of each entry in it, 64 bytes each.
class FolderReader : public EntryReader {
public:
    FolderReader(const ZipMedium& medium, const Node& folder) : medium_(medium), folder_(folder) {}
    std::uint64_t Size() const override { return folder_.size; }
    void Stream(const DataSink& sink) override {
        std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(kStreamChunk, Size())));
        for (std::uint64_t done = 0; done < Size();) {
            const std::size_t n = Read(done, piece.data(), piece.size());
            // The sink gets at least one byte each time, as Read returns 0 just at the end and the
            // loop stops before that.
            sink(piece.data(), n);
            done += n;
        }
    }
    void Check() override {}
    std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) override {
        if (offset >= Size()) return 0;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, Size() - offset));
        for (std::size_t done = 0; done < n;) {
            // Any range may be asked for, also one that starts inside a record. With at least
            // three children, offset 100 and n 60 take 28 bytes from byte 36 of slot 1 and then 32
            // bytes from slot 2.
            const std::uint64_t at = offset + done;
            const auto slot = static_cast<std::uint32_t>(at / QdosHeader::kSize);
            const std::size_t within = static_cast<std::size_t>(at % QdosHeader::kSize);
            const std::size_t take = std::min(n - done, QdosHeader::kSize - within);
            std::memcpy(out + done, medium_.ChildHeader(folder_, slot).data() + within, take);
            done += take;
        }
        return n;
    }

private:
    const ZipMedium& medium_;
    const Node& folder_;
};

// Refuses the data of an entry that cannot be read: encrypted, or
// compressed by a method other than storing and deflate.
void refuseUnreadable(const Node& node) {
    // Encryption is reported first, so an encrypted entry gets that text whatever its method is.
    if (node.encrypted) throw BilingualError::Of(kEncrypted);
    if (node.method != kMethodStored && node.method != kMethodDeflated) throw BilingualError::Of(kMethod, node.method);
}

// A file's data, decompressed by libzip in bounded pieces.
class FileReader : public EntryReader {
public:
    FileReader(ZipMedium& medium, std::uint64_t index, const Node& node)
        : medium_(medium), index_(index), node_(node) {}
    std::uint64_t Size() const override { return node_.size; }

    void Stream(const DataSink& sink) override {
        refuseUnreadable(node_);
        // An empty file is finished without opening the archive, though an encrypted one or one
        // with another method has already been refused.
        if (Size() == 0) return;
#ifdef ONDREL_NO_LIBZIP
        (void)sink;
        noLibZip();
#else
        // A file object of its own, so streaming does not move the position that Read keeps in
        // file_.
        LibZipFile file(medium_.Archive(), index_, node_.method == kMethodStored);
        std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(kStreamChunk, Size())));
        for (std::uint64_t done = 0; done < Size();) {
            // The last piece is cut to what the directory's size leaves, as readFully treats
            // missing bytes as an error.
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), Size() - done));
            const std::size_t got = readFully(file, piece.data(), want);
            sink(piece.data(), got);
            done += got;
        }
        // Past the end, so that libzip compares the CRC.
        std::uint8_t past = 0;
        file.Read(&past, 1);
#endif
    }

    void Check() override {
        refuseUnreadable(node_);
        if (Size() == 0) return;
#ifdef ONDREL_NO_LIBZIP
        noLibZip();
#else
        // Opening is the whole test here. The data is not read, so its CRC is not compared.
        LibZipFile file(medium_.Archive(), index_,
                        node_.method == kMethodStored);  // the entry's local header, read and checked
#endif
    }

    std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) override {
        refuseUnreadable(node_);
        if (offset >= Size()) return 0;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, Size() - offset));
#ifdef ONDREL_NO_LIBZIP
        (void)out;
        noLibZip();
#else
        // Kept between calls, so reading a compressed file from front to back decompresses it
        // once. A step backwards makes MoveTo start from the beginning again.
        if (!file_) file_ = std::make_unique<LibZipFile>(medium_.Archive(), index_, node_.method == kMethodStored);
        file_->MoveTo(offset, scratch_);
        // The data ended before the offset, although the directory gives a larger size.
        if (file_->Position() != offset) return 0;
        return readFully(*file_, out, n);
#endif
    }

private:
#ifdef ONDREL_NO_LIBZIP
    [[noreturn]] static void noLibZip() {
        throw BilingualError::Of({"cette version lit les archives ZIP sans libzip : leurs données ne se lisent pas",
                                  "this build reads ZIP archives without libzip: their data cannot be read"});
    }
#else
    // n bytes, unless the data ends first: then the error of data cut short.
    std::size_t readFully(LibZipFile& file, std::uint8_t* out, std::size_t n) {
        std::size_t done = 0;
        while (done < n) {
            // One call may give fewer bytes than asked for, so reading goes on until the piece is
            // full.
            const std::size_t got = file.Read(out + done, n - done);
            if (got == 0) {
                throw BilingualError::Of(kEndsEarly);
            }
            done += got;
        }
        return done;
    }
    std::unique_ptr<LibZipFile> file_;
    std::vector<std::uint8_t> scratch_;
#endif
    [[maybe_unused]] ZipMedium& medium_;  // unused without libzip
    [[maybe_unused]] std::uint64_t index_;
    const Node& node_;
};

}  // namespace

std::unique_ptr<DirectoryCursor> ZipMedium::OpenDirectory(const MediumEntry& dir, WalkBounds*) {
    // The tree is made here, one parent per node: no walk can loop in it.
    return std::make_unique<ZipCursor>(*this, NodeAt(dir.ref));
}

std::unique_ptr<EntryReader> ZipMedium::OpenData(const MediumEntry& file) {
    const Node& node = NodeAt(file.ref);
    // Below root_, a number is an archive index that libzip can open. The root and the implied
    // folders have no entry in the archive, so their data is made from their children's headers.
    if (node.folder || file.ref >= root_) return std::make_unique<FolderReader>(*this, node);
    return std::make_unique<FileReader>(*this, file.ref, node);
}

std::vector<MediumFact> ZipMedium::Facts() const {
    // The count is the archive's own, so it includes entries that are listed nowhere and leaves
    // out implied folders.
    std::vector<MediumFact> facts{{{"entrées", "entries"}, std::to_string(end_.entries)}};
    if (!end_.comment.empty()) facts.push_back({{"commentaire de l'archive", "archive comment"}, end_.comment});
    return facts;
}

std::string ZipMedium::PathOf(std::uint32_t node) const {
    std::vector<std::uint32_t> up;
    // Climbs from the node to the root, which is not part of the path, and the names are then put
    // together in reverse.
    for (std::uint32_t n = node; n != root_ && up.size() <= nodes_.size(); n = nodes_[n].parent) up.push_back(n);
    std::string path;
    for (auto i = up.rbegin(); i != up.rend(); ++i) {
        if (i != up.rbegin()) path += '/';  // an empty name too
        AppendEscapedName(path, EntryName(nodes_[*i].header));
    }
    return path;
}

// First looks for equal names among the listed nodes. Then it goes through the central records in
// step with the nodes, comparing paths, QDOS fields and local headers, and reads the data of every
// file it can. A finding about one entry does not stop the others from being checked.
CheckReport ZipMedium::Check(const CheckCallbacks& callbacks) {
    CheckReport report;
    report.medium = MediumKind::Zip;
    report.units = CheckUnits::Entries;
    const auto add = [&](Severity severity, CheckForm form, std::string place, bool isPath,
                         std::vector<CheckValue> values = {}) {
        CheckFinding f;
        f.severity = severity;
        f.form = form;
        f.place = std::move(place);
        f.placeIsPath = isPath;
        f.values = std::move(values);
        report.findings.push_back(std::move(f));
    };
    const auto number = [](std::uint64_t n) { return CheckValue{CheckValue::Kind::Number, n, {}}; };
    const auto bytes = [](std::uint64_t n) { return CheckValue{CheckValue::Kind::Bytes, n, {}}; };
    const auto text = [](std::string t) { return CheckValue{CheckValue::Kind::Text, 0, std::move(t)}; };

    // The root and every other folder.
    report.directories = static_cast<std::size_t>(
        std::count_if(nodes_.begin(), nodes_.end(), [](const Node& n) { return n.folder && n.listed; }));
    // The root is not marked as listed, so the count above leaves it out.
    ++report.directories;
    // Two listed entries of one folder with the same name (letters folded).
    std::unordered_set<std::string> names;
    for (std::uint32_t i = 0; i < nodes_.size(); ++i) {
        if (!nodes_[i].listed) continue;
        ++report.entries;
        // The slash ends the parent's number: without it, name "2x" in folder 1 and name "x" in
        // folder 12 would share the key "12x".
        std::string key = std::to_string(nodes_[i].parent) + '/';
        for (const char c : EntryName(nodes_[i].header))
            key += static_cast<char>(foldQlNameByte(static_cast<std::uint8_t>(c)));
        if (!names.insert(std::move(key)).second) add(Severity::Warning, CheckForm::SameName, PathOf(i), true);
    }
    names = {};

    Window window(*source_, end_.directoryOffset + end_.directorySize);
    std::uint64_t at = end_.directoryOffset;
    for (std::uint32_t i = 0; i < root_; ++i) {
        // Asked at the first entry and then at every 256th, which keeps the calls few but lets a
        // long check be cancelled on the way.
        if (callbacks.progress && i % 256 == 0 && !callbacks.progress({report.directories, i})) {
            report.cancelled = true;
            return report;
        }
        const std::optional<CentralRecord> r = readCentral(window, at);
        if (!r) break;  // indexed once already: the source changed
        at += r->length;
        const Node& node = nodes_[i];
        const EntryPath path = splitPath(r->name);
        // An entry without any path component has no path to show, so it is named by its number,
        // counted from 1.
        const std::string place = path.components.empty() ? "#" + std::to_string(i + 1) : PathOf(i);
        const bool isPath = !path.components.empty();
        if (path.components.empty()) add(Severity::Warning, CheckForm::ZipEmptyName, place, false);
        if (r->name.find('\\') != std::string_view::npos)
            add(Severity::Warning, CheckForm::ZipBackslash, place, isPath);
        if (path.absolute) add(Severity::Warning, CheckForm::ZipAbsolute, place, isPath);
        if (path.dotDot) add(Severity::Warning, CheckForm::ZipDotDot, place, isPath);

        const auto field = extraField(r->extra, r->extraSize, kQdosFieldId);
        const std::optional<QdosHeader> qdos = field ? qdosHeaderOf(field->first, field->second) : std::nullopt;
        if (field && !qdos) add(Severity::Warning, CheckForm::ZipFieldUnknown, place, isPath, {number(field->second)});
        // The path's name matters here just when index used it for the header, which is the same
        // condition as there.
        if (!path.components.empty() && (!qdos || qdos->nameLength() == 0)) {
            const std::size_t length = qlNameOf(path.components.back(), r->flags).size();
            if (length > QdosHeader::kNameField) {
                add(Severity::Warning, CheckForm::NameTooLong, place, isPath, {number(length)});
            }
        }
        if (qdos && !path.folder) {
            // Compared with the field as read, since index has replaced the length in the node's
            // header by its own.
            if (qdos->length() != r->size) {
                add(Severity::Warning, CheckForm::ZipLengthDiffers, place, isPath,
                    {number(qdos->length()), bytes(r->size)});
            }
            // The name a PC gives the file, when it is not the QL's name.
            const std::string qlName = EntryName(*qdos);
            if (!qlName.empty() && !path.components.empty() && qlName != qlNameOf(path.components.back(), r->flags)) {
                add(Severity::Note, CheckForm::ZipNameDiffers, place, isPath,
                    {text(std::string(path.components.back()))});
            }
        }
        if (path.folder && r->size > 0)
            add(Severity::Warning, CheckForm::ZipFolderData, place, isPath, {bytes(r->size)});

        // The local header, and its SMS/QDOS field against the central one.
        std::array<std::uint8_t, kLocalSize> local{};
        if (r->localOffset > source_->size() ||
            source_->readAt(r->localOffset, local.data(), local.size()) != local.size() ||
            le32(local.data()) != kLocalSignature) {
            add(Severity::Error, CheckForm::ZipLocalMissing, place, isPath);
            continue;
        }
        // The local header gives its own name and extra lengths, which may differ from the central
        // ones. With the header at 1000 and a name of 8 bytes, the extra fields start at 1038.
        std::vector<std::uint8_t> localExtra(le16(local.data() + 28));
        const std::uint64_t extraAt = r->localOffset + kLocalSize + le16(local.data() + 26);
        if (!localExtra.empty() &&
            source_->readAt(extraAt, localExtra.data(), localExtra.size()) != localExtra.size()) {
            add(Severity::Error, CheckForm::ZipLocalMissing, place, isPath);
            continue;
        }
        const auto localField = extraField(localExtra.data(), localExtra.size(), kQdosFieldId);
        // The fields agree when both are missing or when both have the same size and bytes. Sizes
        // are compared first, so memcmp stays within the shorter one.
        if (field.has_value() != localField.has_value() ||
            (field && (field->second != localField->second ||
                       std::memcmp(field->first, localField->first, field->second) != 0))) {
            add(Severity::Warning, CheckForm::ZipFieldsDiffer, place, isPath);
        }

        if (path.folder) continue;
        if (node.encrypted) {
            add(Severity::Error, CheckForm::ZipEncrypted, place, isPath);
            continue;
        }
        if (node.method != kMethodStored && node.method != kMethodDeflated) {
            add(Severity::Error, CheckForm::ZipMethod, place, isPath, {number(node.method)});
            continue;
        }
        try {
            // Streams the whole file into a sink that drops it, because the CRC is compared when
            // the end of the data is read.
            FileReader(*this, i, node).Stream([](const std::uint8_t*, std::size_t) {});
        } catch (const std::exception& e) {
            if (std::string_view(e.what()) == kCrc.english) {
                add(Severity::Error, CheckForm::ZipCrc, place, isPath);
            } else {
                add(Severity::Error, CheckForm::ZipUnreadable, place, isPath, {text(e.what())});
            }
        }
    }
    // A last call with the number of listed entries, and the last chance to cancel.
    if (callbacks.progress && !callbacks.progress({report.directories, report.entries})) {
        report.cancelled = true;
        return report;
    }
    report.complete = true;
    return report;
}

namespace {

// A local header at byte 0, else an end record that ends the source.
bool bidZip(ByteSource& source, const std::uint8_t* head, std::size_t got) {
    // A local header at the start is enough to claim the source. An archive without entries has
    // none and is found by its end record instead.
    if (got >= 4 && le32(head) == kLocalSignature) return true;
    std::vector<std::uint8_t> tail;
    std::uint64_t tailStart = 0;
    // The strict search is used here: a record followed by further bytes does not claim the
    // source, though readEndRecord accepts one once the archive is being opened.
    return findEndRecord(source, tail, tailStart, false).has_value();
}

// Reads a source that another owns.
class BorrowedSource : public ByteSource {
public:
    explicit BorrowedSource(ByteSource& source) : source_(source) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override {
        ++reads_;
        return source_.readAt(offset, dst, n);
    }
    std::uint64_t size() const override { return source_.size(); }

private:
    ByteSource& source_;
};

CheckReport checkZip(ByteSource& source, const CheckCallbacks& callbacks) {
    try {
        // The medium wants to own its source, so it gets a wrapper around the caller's. The medium
        // is gone when this function returns, while the caller's source lives on.
        return OpenZipMedium(std::make_unique<BorrowedSource>(source))->Check(callbacks);
    } catch (const BilingualError& e) {
        // Just errors that carry a finding about the archive become a report; others go on to the
        // caller.
        if (!e.Finding()) throw;
        CheckReport report;
        report.findings.push_back(*e.Finding());
        return report;
    }
}

}  // namespace

bool IsZipArchive(ByteSource& source) {
    std::array<std::uint8_t, 4> head{};
    // The read fills head while the arguments are evaluated, so bidZip sees the bytes. A source
    // shorter than 4 bytes gives a smaller count and goes on to the search for an end record.
    return bidZip(source, head.data(), source.readAt(0, head.data(), head.size()));
}

std::unique_ptr<Medium> OpenZipMedium(std::unique_ptr<ByteSource> source) {
    return std::make_unique<ZipMedium>(std::move(source));
}

const MediumBidder& ZipBidder() {
    static const MediumBidder bidder{MediumKind::Zip, bidZip, OpenZipMedium, checkZip};
    return bidder;
}

}  // namespace ondrel

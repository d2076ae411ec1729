/*
 * Decodes fields of the 64-byte QDOS header on demand from its stored bytes and lists directories
 * made of such headers. ListDirectory takes its slot count from ListedSlots, fetches each header
 * through Entry and passes on those in use. The length check comes last, so a visitor may already
 * have seen entries when it raises an error.
 */
#include "container/directory.h"

#include <algorithm>
#include <cstring>

#include "container/bytes.h"
#include "container/error.h"

namespace ondrel {

QdosHeader::QdosHeader(const std::uint8_t* raw) { std::memcpy(bytes_.data(), raw, kSize); }

std::uint32_t QdosHeader::length() const { return be32(bytes_.data()); }
std::uint32_t QdosHeader::dataSpace() const { return be32(bytes_.data() + 6); }
std::uint32_t QdosHeader::extraInfo() const { return be32(bytes_.data() + 10); }
std::uint16_t QdosHeader::nameLength() const { return be16(bytes_.data() + 14); }
std::uint32_t QdosHeader::updateDate() const { return be32(bytes_.data() + 52); }
std::uint16_t QdosHeader::version() const { return be16(bytes_.data() + 56); }
std::uint16_t QdosHeader::firstCluster() const { return be16(bytes_.data() + 58); }
std::uint32_t QdosHeader::backupDate() const { return be32(bytes_.data() + 60); }

bool IsEmptyEntry(const QdosHeader& e) { return e.length() == 0 && e.nameLength() == 0; }

bool IsDirectoryEntry(const QdosHeader& e) { return e.type() == 255; }

std::string EntryName(const QdosHeader& e) {
    const std::size_t n = std::min<std::size_t>(e.nameLength(), QdosHeader::kNameField);
    return std::string(reinterpret_cast<const char*>(e.data() + 16), n);
}

TQlwaDirectory::~TQlwaDirectory() = default;

std::int32_t TQlwaDirectory::EntryCount() const { return static_cast<std::int32_t>(Length()) / 64 - 1; }

QdosHeader TQlwaDirectory::Entry(std::int32_t i) {
    // The cast keeps 16 bits: slot 65534 gives record 65535, but slot 65535 would wrap to record
    // 0, the directory's own header. ListedSlots stops short of that.
    const std::uint8_t* r = Record(static_cast<std::uint16_t>(i + 1));
    if (r == nullptr) throw QlwaError(errors::kReadingPastEnd);
    return QdosHeader(r);
}

std::int32_t ListedSlots(const TQlwaDirectory& dir) {
    const std::uint32_t records = dir.Length() / 64;
    // Without this, a length below 64 would make records - 1 wrap to a huge unsigned count. A
    // length of 640 gives 10 records, so 9 slots.
    if (records <= 1) return 0;
    return static_cast<std::int32_t>(std::min<std::uint32_t>(records - 1, kMaxDirectorySlots));
}

void ListDirectory(TQlwaDirectory& dir, const std::function<void(std::int32_t, const QdosHeader&)>& visit) {
    const std::int32_t n = ListedSlots(dir);
    for (std::int32_t i = 0; i < n; ++i) {
        const QdosHeader e = dir.Entry(i);
        if (IsEmptyEntry(e)) continue;
        visit(i, e);
    }
    dir.CheckLength();
}

}  // namespace ondrel

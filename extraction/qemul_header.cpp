/*
 * Builds the 30-byte Q-emuLator header around bytes 4 to 13 of a QDOS header, the same ten bytes
 * that decide whether one is needed.
 */
#include "extraction/qemul_header.h"

#include <algorithm>
#include <cstring>

namespace ondrel {

namespace {
constexpr char kSignature[] = "]!QDOS File Header";  // 18 bytes, then the terminator
constexpr std::size_t kCopiedFirst = 4;
constexpr std::size_t kCopiedCount = 10;
}  // namespace

bool NeedsQEmulHeader(const QdosHeader& header) {
    const auto* first = header.data() + kCopiedFirst;
    return std::any_of(first, first + kCopiedCount, [](std::uint8_t b) { return b != 0; });
}

std::array<std::uint8_t, kQEmulHeaderSize> QEmulHeaderBytes(const QdosHeader& header) {
    static_assert(sizeof kSignature == 19);
    std::array<std::uint8_t, kQEmulHeaderSize> out{};
    std::memcpy(out.data(), kSignature, sizeof kSignature);  // with its zero byte
    // The signature and its zero fill bytes 0 to 18; the ten bytes copied next end at 29, the
    // array's last.
    out[19] = kQEmulHeaderSize / 2;
    std::memcpy(out.data() + 20, header.data() + kCopiedFirst, kCopiedCount);
    return out;
}

}  // namespace ondrel

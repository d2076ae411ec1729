// The short header that Q-emuLator expects in front of a file's data when
// its QDOS header says more than length and name.
#pragma once

#include <array>
#include <cstdint>

#include "container/directory.h"

namespace ondrel {

inline constexpr std::size_t kQEmulHeaderSize = 30;

// True when any of the header's bytes 4 to 13 (access, type, data space,
// extra information) is non-zero.
bool NeedsQEmulHeader(const QdosHeader& header);

// "]!QDOS File Header", a zero byte, the header's length in words (15), then
// the QDOS header's bytes 4 to 13.
std::array<std::uint8_t, kQEmulHeaderSize> QEmulHeaderBytes(const QdosHeader& header);

}  // namespace ondrel

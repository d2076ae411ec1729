// QL dates: seconds counted from 1961-01-01 00:00, as QDOS keeps them in a
// file header's update and backup dates.
#pragma once

#include <cstdint>

namespace ondrel {

// Seconds from 1961-01-01 to 1970-01-01 (3,287 days: nine years, two of
// them leap years).
inline constexpr std::int64_t kQlEpochToUnix = 283996800;

// A QL date as Unix time (seconds from 1970-01-01, UTC).
constexpr std::int64_t QlDateToUnix(std::uint32_t qlDate) { return std::int64_t{qlDate} - kQlEpochToUnix; }

}  // namespace ondrel

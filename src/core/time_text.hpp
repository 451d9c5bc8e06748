// Points in time as text: ISO 8601 for logs and reports, and the compact
// form a file name carries.
#pragma once

#include <chrono>
#include <string>

namespace velmora::core {

// "2026-12-17T07:31:05.123Z": the time in UTC, to the millisecond.
std::string iso8601_utc(std::chrono::system_clock::time_point time);

// "20261217-103105": the time shifted by `offset` (the local time's offset
// from UTC), to the second.
std::string compact_stamp(std::chrono::system_clock::time_point time, std::chrono::minutes offset = {});

}  // namespace velmora::core

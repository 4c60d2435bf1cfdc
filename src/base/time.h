#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::inline base {

using namespace std::chrono_literals;

using Duration = std::chrono::nanoseconds;

/// A point on the monotonic clock.
using Instant = std::chrono::steady_clock::time_point;

/// A point on the wall clock. Microseconds, because nanoseconds end in the year 2262.
using WallTime = std::chrono::sys_time<std::chrono::microseconds>;

WallTime wall_now();

/// A count from outside as a duration of at most a century, which is safe to add to either clock.
Duration clamped_milliseconds(std::uint64_t count);
Duration clamped_seconds(std::uint64_t count);

/// "2025-03-01T16:05:00.250Z"
std::string format_rfc3339_millis(WallTime time);

/// "2025-03-01T17:05:00+01:00", never with "Z". A fraction takes 3, 6 or 9 digits.
std::string format_rfc3339(std::chrono::sys_seconds time, std::chrono::minutes utc_offset,
                           Duration fraction = {});

std::optional<WallTime> parse_rfc3339(std::string_view text);

/// In the largest of s, ms, µs and ns that keeps it at 1 or more: "300s", "1.5s", "200ms".
std::string format_short_duration(Duration duration);

}  // namespace tavrin::inline base

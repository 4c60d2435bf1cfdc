#pragma once

#include <windows.h>

#include <bit>
#include <chrono>
#include <cstdint>

namespace tavrin::platform {

using FileTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
inline constexpr std::chrono::sys_days file_time_epoch = std::chrono::year(1601) / 1 / 1;

inline FILETIME to_file_time(std::chrono::sys_seconds time) {
  return std::bit_cast<FILETIME>(FileTicks(time - file_time_epoch).count());
}

inline std::chrono::sys_time<FileTicks> from_file_time(FILETIME time) {
  return file_time_epoch + FileTicks(std::bit_cast<std::int64_t>(time));
}

}  // namespace tavrin::platform

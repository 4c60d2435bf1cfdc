#include "base/time.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"

namespace tavrin::inline base {
namespace {

namespace chrono = std::chrono;

constexpr chrono::seconds century = chrono::years(100);

std::string format_date_and_time(chrono::sys_seconds time) {
  const auto day = chrono::floor<chrono::days>(time);
  const chrono::year_month_day date(day);
  const chrono::hh_mm_ss clock(time - day);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", int{date.year()},
                     unsigned{date.month()}, unsigned{date.day()}, clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count());
}

int number_at(std::string_view digits, std::size_t start, std::size_t size) {
  return *parse_decimal<int>(digits.substr(start, size));
}

std::optional<chrono::minutes> parse_utc_offset(std::string_view text) {
  if (text == "z") return 0min;
  if (!has_shape(text, "+00:00") && !has_shape(text, "-00:00")) return std::nullopt;
  const chrono::hours hours(number_at(text, 1, 2));
  const chrono::minutes minutes(number_at(text, 4, 2));
  if (hours > 23h || minutes > 59min) return std::nullopt;
  return text[0] == '-' ? -(hours + minutes) : hours + minutes;
}

}  // namespace

WallTime wall_now() { return chrono::floor<WallTime::duration>(chrono::system_clock::now()); }

Duration clamped_milliseconds(std::uint64_t count) {
  return chrono::milliseconds(std::min<std::uint64_t>(count, century / 1ms));
}

Duration clamped_seconds(std::uint64_t count) {
  return chrono::seconds(std::min<std::uint64_t>(count, century / 1s));
}

std::string format_rfc3339_millis(WallTime time) {
  const auto whole = chrono::floor<chrono::seconds>(time);
  return fmt::format("{}.{:03}Z", format_date_and_time(whole), (time - whole) / 1ms);
}

std::string format_rfc3339(chrono::sys_seconds time, chrono::minutes utc_offset,
                           Duration fraction) {
  std::string digits = fmt::format(".{:09}", fraction.count());
  while (digits.ends_with("000")) digits.resize(digits.size() - 3);
  const chrono::hh_mm_ss offset(utc_offset);
  return fmt::format("{}{}{}{:02}:{:02}", format_date_and_time(time + utc_offset),
                     digits == "." ? "" : digits, offset.is_negative() ? '-' : '+',
                     offset.hours().count(), offset.minutes().count());
}

std::optional<WallTime> parse_rfc3339(std::string_view text) {
  constexpr std::string_view shape = "0000-00-00t00:00:00";
  const std::string lower = to_ascii_lower(text);
  std::string_view rest = lower;
  if (!has_shape(rest.substr(0, shape.size()), shape)) return std::nullopt;

  const auto date =
      chrono::year(number_at(rest, 0, 4)) / number_at(rest, 5, 2) / number_at(rest, 8, 2);
  const chrono::hours hours(number_at(rest, 11, 2));
  const chrono::minutes minutes(number_at(rest, 14, 2));
  const chrono::seconds seconds(number_at(rest, 17, 2));
  if (!date.ok() || hours > 23h || minutes > 59min || seconds > 60s) return std::nullopt;
  WallTime time = chrono::sys_days(date) + hours + minutes + seconds;
  rest.remove_prefix(shape.size());

  if (rest.starts_with('.')) {
    const std::size_t end = std::min(rest.find_first_not_of("0123456789", 1), rest.size());
    if (end == 1) return std::nullopt;
    time += chrono::microseconds(number_at(fmt::format("{:0<6}", rest.substr(1, end - 1)), 0, 6));
    rest.remove_prefix(end);
  }
  const auto offset = parse_utc_offset(rest);
  if (!offset) return std::nullopt;
  return time - *offset;
}

std::string format_short_duration(Duration duration) {
  struct Unit {
    Duration size;
    int digits;
    std::string_view name;
  };
  for (const auto& [size, digits, name] : {Unit{1s, 9, "s"}, {1ms, 6, "ms"}, {1us, 3, "µs"}}) {
    if (duration < size) continue;
    std::string number =
        fmt::format("{}.{:0{}}", duration / size, (duration % size).count(), digits);
    number.erase(number.find_last_not_of('0') + 1);
    if (number.ends_with('.')) number.pop_back();
    return number.append(name);
  }
  return fmt::format("{}ns", duration.count());
}

}  // namespace tavrin::inline base

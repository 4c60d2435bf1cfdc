/*
 * Builds the names used in a log directory and recognises them again. The recognisers take known
 * parts off the ends of a shrinking `string_view` and check what remains. A name's builder and its
 * recogniser have to change together, since the sweep picks the files it deletes by these checks.
 */
#include "logging/names.h"

#include <algorithm>

#include "base/text.h"
#include "platform/environment.h"
#include "platform/random.h"

namespace tavrin::logging {
namespace {

constexpr std::size_t suffix_size = 6;

bool is_number(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, is_ascii_digit);
}

bool is_suffix(std::string_view text) {
  return text.size() == suffix_size && is_alnum_or(text, "");
}

/// Each of these takes its part off `name` if it is there.
bool take_front(std::string_view& name, std::string_view front) {
  if (!name.starts_with(front)) return false;
  name.remove_prefix(front.size());
  return true;
}

// Cuts at the last separator, and only if `is_valid` accepts what follows it. On failure `name`
// stays as it was, so a caller may go on with another check.
bool take_back(std::string_view& name, std::string_view separator, auto is_valid) {
  const std::size_t at = name.rfind(separator);
  if (at == name.npos || !is_valid(name.substr(at + separator.size()))) return false;
  name = name.substr(0, at);
  return true;
}

std::chrono::minutes utc_offset(WallTime time) {
  return platform::utc_offset_at(std::chrono::floor<std::chrono::seconds>(time));
}

}  // namespace

std::string random_suffix() { return platform::random_alphanumeric(suffix_size); }

std::string compact_stamp(WallTime time, std::chrono::minutes utc_offset) {
  std::string stamp = format_rfc3339_millis(time + utc_offset);
  // Everything from the point on goes, the zone mark included: "2025-03-01T17:05:00.123" and
  // whatever follows become "2025-03-01T17:05:00", and the next step takes out the dashes and
  // colons.
  stamp.erase(stamp.find('.'));
  std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
  return stamp;
}

std::string local_date() {
  const WallTime now = wall_now();
  const std::string text = format_rfc3339_millis(now + utc_offset(now));
  return text.substr(0, text.find('T'));
}

std::string local_stamp() {
  // One reading of the clock serves for both the time and its offset, so the two cannot fall on
  // different sides of a clock change.
  const WallTime now = wall_now();
  return compact_stamp(now, utc_offset(now));
}

bool is_managed_log_name(std::string_view name) {
  if (!take_front(name, "tavrin-") ||
      !take_back(name, ".", [](auto end) { return end == "jsonl"; })) {
    return false;
  }
  // "tavrin-panic-4711-a1B2c3.jsonl" has come down to "4711-a1B2c3" here, and must leave a bare
  // number once the suffix is off.
  if (take_front(name, "panic-")) return take_back(name, "-", is_suffix) && is_number(name);

  constexpr std::string_view date = "0000-00-00-";
  // Read from the back, because the surface may contain dashes itself.
  // "2025-03-01-gui-4711-a1B2c3.0" loses "0", "a1B2c3" and "4711" in turn, which leaves
  // "2025-03-01-gui". The size test demands at least one character of surface after the date.
  return take_back(name, ".", is_number) && take_back(name, "-", is_suffix) &&
         take_back(name, "-", is_number) && name.size() > date.size() &&
         has_shape(name.substr(0, date.size()), date);
}

bool is_claim_name(std::string_view name) {
  return take_back(name, ".claim-", is_suffix) && is_managed_log_name(name);
}

std::string export_folder_name(std::string_view stamp) {
  return fmt::format("tavrin-export-{}-{}", stamp, random_suffix());
}

std::string combined_log_name(std::string_view stamp) {
  return fmt::format("tavrin-logs-{}.jsonl", stamp);
}

std::string log_archive_name(std::string_view stamp) {
  return fmt::format("tavrin-logs-{}.tar.gz", stamp);
}

std::optional<std::string> export_stamp(std::string_view name) {
  // "tavrin-export-20250301T170500-a1B2c3" gives "20250301T170500".
  if (take_front(name, "tavrin-export-") && take_back(name, "-", is_suffix) &&
      has_shape(name, "00000000T000000")) {
    return std::string(name);
  }
  return std::nullopt;
}

}  // namespace tavrin::logging

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/path.h"
#include "base/time.h"

// The names in a log directory. Nothing that does not follow them is ever removed.
namespace tavrin::logging {

inline constexpr std::string_view exports_dir_name = "exports";
inline constexpr std::string_view export_marker_name = ".in-progress";
inline constexpr std::string_view export_spool_name = ".spool";

/// Six random letters and digits.
std::string random_suffix();

/// "20250301T170500", on a clock that is `utc_offset` ahead of UTC.
std::string compact_stamp(WallTime time, std::chrono::minutes utc_offset);

/// Today's "2025-03-01" and this second's stamp, in the local time zone.
std::string local_date();
std::string local_stamp();

/// A session segment or a crash file.
bool is_managed_log_name(std::string_view name);

/// What `claim_and_remove` leaves of a managed file if it is interrupted.
bool is_claim_name(std::string_view name);

std::string export_folder_name(std::string_view stamp);
std::string combined_log_name(std::string_view stamp);
std::string log_archive_name(std::string_view stamp);

/// The stamp in an export folder's name; none for any other name.
std::optional<std::string> export_stamp(std::string_view name);

}  // namespace tavrin::logging

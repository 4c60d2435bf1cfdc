#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/secret.h"
#include "logging/log.h"

namespace tavrin::logging {

inline constexpr std::size_t max_text_bytes = 2048;
inline constexpr std::string_view truncation_mark = "…[truncated]";

/// Who writes a record.
struct Origin {
  std::string session;
  std::string surface;
};

/// An object; of two fields with one key the later wins.
Json collect_event_fields(const Fields& fields);

/// Hides the secrets in every text of the value, and cuts the texts that are too long.
void redact_field_value(Json& value, const std::vector<Secret>& secrets);

/// The keys that every record has, but for `target`.
Json record_frame(const Origin& origin, Level level, std::string_view event);

/// The line of a record, whose frame wins over its fields. An overlong one keeps only its frame.
std::string format_record(const Json& frame, Json fields);

}  // namespace tavrin::logging

/*
 * Builds the JSON records of the log and bounds their size. An event's fields are collected into
 * an object, redacted and shortened text by text, and finally merged with the frame into one
 * compact line.
 */
#include "logging/record.h"

#include "base/json.h"
#include "base/text.h"
#include "base/time.h"
#include "logging/filter.h"
#include "logging/redaction.h"
#include "platform/environment.h"

namespace tavrin::logging {
namespace {

constexpr std::size_t max_record_bytes = 65536;

}  // namespace

Json collect_event_fields(const Fields& fields) {
  Json object = Json::object();
  for (const Field& field : fields) {
    object[field.key] =
        std::visit([](const auto& value) { return Json(value); }, field.value.value);
  }
  return object;
}

void redact_field_value(Json& value, const std::vector<Secret>& secrets) {
  if (value.is_structured()) {
    for (Json& member : value) redact_field_value(member, secrets);
  } else if (auto* text = value.get_ptr<std::string*>()) {
    *text = decode_lossy(redact_text(*text, secrets));
    // Cut only after redaction, which needs each secret whole to find it. The mark comes on top of
    // the limit, so a cut text can be slightly longer than 2048 bytes.
    if (text->size() > max_text_bytes) {
      text->erase(first_bytes(*text, max_text_bytes).size()).append(truncation_mark);
    }
  }
}

Json record_frame(const Origin& origin, Level level, std::string_view event) {
  return {{"ts", format_rfc3339_millis(wall_now())},
          {"session", origin.session},
          {"level", level_name(level)},
          {"pid", platform::process_id()},
          {"surface", origin.surface},
          {"event", event}};
}

std::string format_record(const Json& frame, Json fields) {
  fields.update(frame);
  std::string line = to_compact_json(fields);
  // Each text is capped by itself, but many can still add up: 40 texts of 2000 bytes make more
  // than 80000. The stub then tells how long the line would have been.
  if (line.size() <= max_record_bytes) return line;
  Json stub = {{"record_truncated", true}, {"original_bytes", line.size()}};
  stub.update(frame);
  return to_compact_json(stub);
}

}  // namespace tavrin::logging

#include "logging/log.h"

#include "base/json.h"
#include "logging/redaction.h"
#include "logging/session.h"
#include "platform/console.h"

namespace tavrin::logging {
namespace {

bool goes_to_file(Level level, std::string_view target) {
  return log_state().session && log_state().file_filter.passes(level, target);
}

std::string plain_text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : to_compact_json(value);
}

std::string console_line(std::string_view message, const Fields& fields) {
  const bool styled = log_state().styled_console;
  std::string line(console_tag);
  if (!message.empty()) line.append(" ").append(message);
  for (const Field& field : fields) {
    line += fmt::format(" {}{}={}{}", styled ? "\x1b[2m" : "", field.key, styled ? "\x1b[0m" : "",
                        plain_text(collect_event_fields({field}).front()));
  }
  // The tray copies its children's console output into its own log.
  return redact_text(line, *registered_secrets());
}

void emit(Level level, std::string_view target, std::string_view event, const Fields& fields) {
  if (const auto& session = log_state().session) {
    session->write_log_record(level, target, event, collect_event_fields(fields));
  }
}

}  // namespace

bool Logger::enabled(Level level) const {
  return log_state().console_filter.passes(level, target_) || goes_to_file(level, target_);
}

void Logger::log(Level level, std::string_view message, const Fields& fields) const {
  log_to_console(level, message, fields);
  if (!goes_to_file(level, target_)) return;
  Json object = collect_event_fields(fields);
  if (!message.empty()) object["message"] = message;
  const std::string event = plain_text(object.value("event", Json("trace")));
  log_state().session->write_log_record(level, target_, event, std::move(object));
}

void Logger::log_to_console(Level level, std::string_view message, const Fields& fields) const {
  if (log_state().console_filter.passes(level, target_)) {
    platform::err_line("{}", console_line(message, fields));
  }
}

void emit_info_record(std::string_view target, std::string_view event, const Fields& fields) {
  emit(Level::Info, target, event, fields);
}

void emit_error_record(std::string_view target, std::string_view event, const Fields& fields) {
  emit(Level::Error, target, event, fields);
}

}  // namespace tavrin::logging

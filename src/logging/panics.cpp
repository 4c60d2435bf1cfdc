/*
 * Turns a panic into a last record without waiting for a lock. The hook builds the record from the
 * session's origin and the registered secrets, offers it to the session's log, and writes a crash
 * file of its own in the same directory if the log refuses. The terminate handler hands uncaught
 * exceptions to `panic_on_exception`.
 */
#include <exception>

#include "base/json.h"
#include "base/panic.h"
#include "base/text.h"
#include "logging/names.h"
#include "logging/redaction.h"
#include "logging/session.h"
#include "platform/diagnostics.h"
#include "platform/environment.h"

namespace tavrin::logging {
namespace {

/// Of a long trace, the whole lines at its end.
std::string shortened_trace(std::string_view trace) {
  if (trace.size() <= max_text_bytes) return std::string(trace);
  // The cut falls at a byte count, often inside a line, so the text up to the first line feed goes
  // too. Without a line feed `find` returns `npos`, adding 1 wraps to 0, and the whole tail stays.
  trace = last_bytes(trace, max_text_bytes);
  return fmt::format("{}\n{}", truncation_mark, trace.substr(trace.find('\n') + 1));
}

void add_payload(Json& record, std::string_view message) {
  // Null means that the list is locked at the moment. Nothing could be redacted then, so the
  // message and the trace are both left out, and the record still tells where the panic happened.
  const SecretList secrets = try_registered_secrets();
  if (!secrets) {
    record["payload_omitted"] = true;
    return;
  }
  redact_field_value(record["payload"] = message, *secrets);
  if (platform::get_env("TAVRIN_BACKTRACE").value_or("0") != "0") {
    // Redacted before it is shortened: a cut through a secret would leave a piece that no longer
    // matches.
    record["backtrace"] = shortened_trace(redact_text(platform::stack_trace(), *secrets));
  }
}

void write_crash_file(const Path& directory, const std::string& line) {
  try {
    const Path name =
        fmt::format("tavrin-panic-{}-{}.jsonl", platform::process_id(), random_suffix());
    platform::File::create_new(directory / name).write(line + '\n');
  } catch (const IoError&) {
    // The report on stderr is all that is left.
  }
}

// Waits for no lock, because the panicking thread may hold it.
void record_panic(std::string_view message, const std::source_location& where) {
  const auto& session = log_state().session;
  if (!session) return;
  Json record = record_frame(session->origin(), Level::Error, "panic");
  record["location"] = fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column());
  add_payload(record, message);
  const std::string line = to_compact_json(record);
  // Refused when another thread is appending, or when this thread panicked in the middle of its
  // own append.
  if (!session->try_append(line)) write_crash_file(session->location().directory, line);
}

}  // namespace

void install_panic_hook() {
  set_panic_hook(record_panic);
  std::set_terminate([] { panic_on_exception(); });
}

}  // namespace tavrin::logging

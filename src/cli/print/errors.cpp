/*
 * Prints failures on stderr, which leaves stdout to results, and hands back what the caller needs
 * to stop: an exit status, an empty optional or true.
 */
#include "cli/print/errors.h"

#include "base/text.h"
#include "config/paths.h"
#include "config/state_file.h"
#include "platform/console.h"

namespace tavrin::cli {

using platform::err_line;

int print_error(std::string_view message) {
  err_line("error: {}", message);
  return exit_failure;
}

int print_error_chain(std::string_view label, const Error& error) {
  // Messages are flattened so that a line break inside one cannot split an entry of the chain.
  // Causes follow from the outermost to the innermost, until `cause()` gives null.
  err_line("\nerror: {} failed: {}", label, flatten_to_one_line(error.message()));
  for (const Error* cause = error.cause(); cause; cause = cause->cause()) {
    err_line("  caused by: {}", flatten_to_one_line(cause->message()));
  }
  return exit_failure;
}

int print_config_read_error(std::string_view message) {
  err_line("error reading config: {}\n", message);
  err_line("hint: run `tavrin enroll-cert <bootstrap-url> --host-address <addr>` first.");
  return exit_failure;
}

std::optional<Path> config_dir_or_report() {
  auto directory = config::default_config_dir();
  if (!directory) print_error("could not resolve $HOME for tavrin config directory");
  return directory;
}

// In any other mode it prints nothing and is false, so the caller carries on.
bool refuse_in_key_mode(std::string_view message) {
  if (config::detect_auth_mode() != config::AuthMode::Key) return false;
  print_error(message);
  return true;
}

}  // namespace tavrin::cli

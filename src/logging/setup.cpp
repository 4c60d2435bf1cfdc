/*
 * Decides whether and where this process logs, and fills the shared `LogState` accordingly. The
 * other functions read that state without a lock, so `init_logging` has to run before them and
 * before other threads start. A parent hands its directory and session id down through two
 * environment variables, which `open_session` and `session_id` read in the child, so that the
 * records of both can be matched.
 */
#include "logging/setup.h"

#include "base/json.h"
#include "base/version.h"
#include "logging/names.h"
#include "logging/session.h"
#include "platform/diagnostics.h"
#include "platform/environment.h"

namespace tavrin::logging {
namespace {

constexpr const char* directory_variable = "TAVRIN_LOG_DIR";
constexpr const char* session_variable = "TAVRIN_LOG_SESSION";

// An inherited id wins. Otherwise the id is made from the time in UTC and a random suffix, such as
// "20250301T170500-a1B2c3".
std::string session_id() {
  if (auto inherited = platform::get_env(session_variable)) return *inherited;
  return fmt::format("{}-{}", compact_stamp(wall_now(), 0min), random_suffix());
}

// The log's directory is passed on to children, and a relative path would mean another place to a
// child that starts elsewhere. If the current directory cannot be read, the path stays as given.
Path made_absolute(const Path& path) {
  try {
    return platform::current_dir() / path;
  } catch (const IoError&) {
    return path;
  }
}

std::unique_ptr<LogSession> open_named_session(const Path& path, Origin origin) {
  try {
    return std::make_unique<LogSession>(std::move(origin),
                                        LogLocation{path.parent_path(), path.filename()},
                                        LogFile::open_named_log_file(path));
  } catch (const IoError& error) {
    const bool exists = error.kind() == IoErrorKind::AlreadyExists;
    throw Error(fmt::format(
        "could not open log file {}: {}{}", path, error,
        exists ? " (remove it or name another path; tavrin will not write over a file you named)"
               : ""));
  }
}

std::unique_ptr<LogSession> open_session(const LogOptions& options) {
  Origin origin{.session = session_id(), .surface = options.surface};
  // A named file comes first, then the directory from the environment, then, for a window only,
  // the default one. Trouble with a named file is thrown as an `Error`, because the user asked for
  // that very file; an `IoError` in the directory cases gives null, as does having no directory at
  // all.
  if (options.log_file) return open_named_session(made_absolute(*options.log_file), origin);

  std::optional<Path> directory = platform::get_path_env(directory_variable);
  if (!directory && options.gui) directory = default_log_dir();
  if (!directory) return nullptr;
  try {
    platform::create_directories(*directory);
    return std::make_unique<LogSession>(
        std::move(origin), LogLocation{.directory = *directory},
        LogFile::open_session_log_file(*directory, options.surface));
  } catch (const IoError&) {
    return nullptr;
  }
}

// Covers both spellings: "--password=x" is replaced within its own argument, while "--password"
// followed by "x" keeps the flag and loses the value. A flag at the very end has no value and
// stays as it is.
std::vector<std::string> hide_passwords(std::vector<std::string> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].starts_with("--password=")) {
      args[i] = "--password=[redacted]";
    } else if (args[i] == "--password" && i + 1 < args.size()) {
      // The increment also steps over the value, so that it is not examined as a flag itself.
      args[++i] = "[redacted]";
    }
  }
  return args;
}

}  // namespace

void init_logging(const LogOptions& options) {
  LogState& state = log_state();
  state.no_log = options.no_log;
  // With `no_log` the session stays null, which the functions below take to mean that there is
  // nothing to write to.
  if (!options.no_log) state.session = open_session(options);
  state.console_filter = console_log_filter();
  state.file_filter = file_log_filter();
  // An empty `NO_COLOR` counts as unset. With any other value the console is not even prepared for
  // styles.
  state.styled_console =
      platform::get_env("NO_COLOR").value_or("").empty() && platform::prepare_styled_errors();
  // Installed last, so that the hook finds the state complete. A panic before this point is not
  // recorded by it.
  install_panic_hook();
}

void write_session_header(const SessionHeader& header, const Json& config) {
  if (!log_state().session) return;
  log_state().session->write_log_record(
      Level::Info, "tavrin", "session",
      {{"version", program_version()},
       {"git_commit", header.git_commit},
       {"os", platform::this_os == platform::Os::Windows ? "windows" : "linux"},
       {"arch", "x86_64"},
       {"hostname", platform::get_env("COMPUTERNAME").value_or("")},
       {"argv", hide_passwords(header.argv)},
       {"config", config}});
}

std::optional<LogLocation> log_location() {
  if (!log_state().session) return std::nullopt;
  return log_state().session->location();
}

bool logging_switched_off() { return log_state().no_log; }

std::optional<Path> default_log_dir() {
  const auto local_data = platform::local_data_dir();
  if (!local_data) return std::nullopt;
  return *local_data / "Vorandel" / "tavrin" / "logs";
}

void pass_log_env_to_child(platform::Command& command) {
  if (log_state().no_log) {
    // Overridden rather than left alone, since this process may have been started with both
    // variables itself. With neither `no_log` nor a session, `env` is not touched.
    command.env[directory_variable] = command.env[session_variable] = std::nullopt;
  } else if (const auto& session = log_state().session) {
    command.env[directory_variable] = session->location().directory.string();
    command.env[session_variable] = session->origin().session;
  }
}

void log_writer_barrier() {
  // Taking the mutex and letting it go is enough, because an append holds it until its line is
  // written. Records that start later are not waited for.
  if (log_state().session) log_state().session->wait_for_writer();
}

}  // namespace tavrin::logging

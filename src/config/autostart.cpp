/*
 * Manages the login item that starts the tray. Functions that change it turn an `IoError` into an
 * `AutostartError`, whose kind tells a failure to find the running executable from one to change
 * the item. An explicit registration accepts a development build with a note, whereas a refresh
 * leaves the item as it is.
 */
#include "config/autostart.h"

#include "base/text.h"
#include "config/paths.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/login_item.h"

namespace tavrin::config {
namespace {

bool is_development_build(Path path) {
  // Climbs until a path is its own parent. `/src/target/debug/tavrin` is recognised at its third
  // step, `/src/target`.
  for (; path != path.parent_path(); path = path.parent_path()) {
    if (path.filename() == "target") return true;
  }
  return false;
}

Path running_executable() {
  try {
    return platform::executable_path();
  } catch (const IoError& error) {
    throw AutostartError(AutostartErrorKind::CurrentExe,
                         fmt::format("could not locate the running executable: {}", error), error);
  }
}

bool is_registered(const Path& executable) {
  // A missing item is read as an empty command line, which parses to none and so counts as not
  // registered.
  const auto registered = parse_login_item_exe(platform::read_login_item().value_or(""));
  // Compares with what `autostart_enable` would write, which is the login program and not the
  // executable itself.
  return registered && is_same_path(*registered, platform::login_program(executable));
}

}  // namespace

bool autostart_enabled() { return platform::read_login_item() && platform::login_item_approved(); }

void autostart_enable(const Path& executable) {
  try {
    platform::write_login_item(platform::login_program(executable), "menubar --at-login");
  } catch (const IoError& error) {
    throw AutostartError(AutostartErrorKind::Io, error.message());
  }
}

void autostart_register() {
  const Path executable = running_executable();
  if (is_development_build(executable)) {
    platform::err_line("[tavrin] note: registering a development build to start at login: {}",
                       executable);
  }
  autostart_enable(executable);
}

bool autostart_disable() {
  try {
    return platform::remove_login_item();
  } catch (const IoError& error) {
    throw AutostartError(AutostartErrorKind::Io, error.message());
  }
}

void refresh_login_item() {
  // Writing the item would switch it on again, so one that the user has switched off is left
  // alone.
  if (!autostart_enabled()) return;
  try {
    const Path executable = running_executable();
    if (is_development_build(executable) || is_registered(executable)) return;
    autostart_enable(executable);
  } catch (const AutostartError& error) {
    // Without the executable's path there is nothing to compare or write, so this ends without a
    // warning.
    if (error.kind() == AutostartErrorKind::CurrentExe) return;
    platform::err_line("[tavrin] warning: could not update the login-item path: {}", error);
  }
}

std::optional<Path> parse_login_item_exe(std::string_view command_line) {
  std::string_view text = trim(command_line);
  const bool quoted = text.starts_with('"');
  if (quoted) text.remove_prefix(1);
  // With no closing quote or space, `find` gives npos and the whole rest is the path. `"C:\a
  // b\t.exe" menubar` gives `C:\a b\t.exe`.
  text = text.substr(0, text.find(quoted ? '"' : ' '));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace tavrin::config

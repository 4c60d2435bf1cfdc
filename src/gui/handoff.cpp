/*
 * Passes a signal through the mere existence of a flag file. The writer creates the file, and
 * `take` polls for it, removes it and answers true. If the removal fails, `stuck_` keeps the
 * file's modification time, so the same flag is passed over until that time changes.
 */
#include "gui/handoff.h"

#include "config/paths.h"
#include "logging/log.h"
#include "platform/files.h"

namespace tavrin::gui {
namespace {

std::optional<Path> wizard_handoff_path() {
  const auto paths = config::profile_paths();
  if (!paths) return std::nullopt;
  return paths->wizard_handoff_file();
}

std::optional<platform::FileStatus> status_of(const Path& flag) {
  try {
    return platform::file_status(flag);
  } catch (const IoError&) {
    // A status that cannot be read counts as no flag, so polling goes on quietly.
    return std::nullopt;
  }
}

}  // namespace

void write_wizard_handoff() {
  const auto flag = wizard_handoff_path();
  if (!flag) throw IoError(IoErrorKind::Other, "could not resolve config dir for handoff flag");
  platform::create_directories(flag->parent_path());
  platform::File::create(*flag);
}

bool HandoffWatch::take() {
  const auto flag = wizard_handoff_path();
  const auto status = flag ? status_of(*flag) : std::nullopt;
  if (!status) {
    // Once the flag is gone, the next one counts even if its time is the same.
    stuck_.reset();
    return false;
  }
  // A flag that stays would bring the window forward on every frame.
  if (stuck_ == status->modified) return false;
  try {
    platform::remove_file(*flag);
    stuck_.reset();
  } catch (const IoError& error) {
    logging::emit_error_record("tavrin::menubar", "handoff_flag_stuck",
                               {{"path", flag->string()}, {"error", error}});
    stuck_ = status->modified;
  }
  return true;
}

}  // namespace tavrin::gui

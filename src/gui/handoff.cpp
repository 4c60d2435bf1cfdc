#include "gui/handoff.h"

#include "config/paths.h"
#include "platform/files.h"

namespace tavrin::gui {
namespace {

std::optional<Path> wizard_handoff_path() {
  const auto directory = config::default_config_dir();
  if (!directory) return std::nullopt;
  return *directory / "runtime" / "wizard-handoff";
}

}  // namespace

void write_wizard_handoff() {
  const auto flag = wizard_handoff_path();
  if (!flag) throw IoError(IoErrorKind::Other, "could not resolve config dir for handoff flag");
  platform::create_directories(flag->parent_path());
  platform::File::create(*flag);
}

bool take_wizard_handoff() {
  const auto flag = wizard_handoff_path();
  if (!flag || !platform::file_exists(*flag)) return false;
  platform::remove_file_quietly(*flag);
  return true;
}

}  // namespace tavrin::gui

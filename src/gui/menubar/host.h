#pragma once

#include <string>
#include <vector>

#include "base/time.h"
#include "enrollment/local_enrollment.h"
#include "gui/runner/events.h"

namespace tavrin::gui {

using enrollment::Enrollment;

inline constexpr std::string_view menubar_log_target = "tavrin::menubar";

/// All that the controller asks of the world and does to it. Nothing here waits: work that is
/// started comes back as an event with the same `RunId`.
class Host {
 public:
  virtual ~Host() = default;

  virtual Instant now() const = 0;
  virtual WallTime wall_now() const = 0;
  virtual Enrollment enrollment() const = 0;
  virtual bool sandbox_was_left_running() const = 0;
  virtual bool take_wizard_handoff() = 0;

  virtual RunId start_child(RunnerOp op, std::vector<std::string> args) = 0;
  virtual void stop_child(RunnerOp op) = 0;
  virtual RunId start_probe() = 0;
  virtual RunId start_codex_check() = 0;
  virtual void start_unmount() = 0;

  /// False if there is no log to export.
  virtual bool start_export() = 0;

  // These three throw an `Error`. A command's window is not opened while it is still open.
  virtual void open_window(std::vector<std::string> args) = 0;
  virtual void open_console() = 0;
  virtual void toggle_start_at_login() = 0;

  virtual void show_window() = 0;
  virtual void minimize_window() = 0;
  virtual void quit() = 0;
};

}  // namespace tavrin::gui

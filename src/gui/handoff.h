#pragma once

#include <chrono>
#include <optional>

// An empty file by which the wizard tells the tray that it has finished.
namespace tavrin::gui {

/// Throws an `IoError`.
void write_wizard_handoff();

/// The tray's end of the flag.
class HandoffWatch {
 public:
  /// Whether a flag has come since the last call. It is removed; one that cannot be is noted in the
  /// log and counts once, until it is written again.
  bool take();

 private:
  using FileTime = std::chrono::sys_time<std::chrono::nanoseconds>;

  std::optional<FileTime> stuck_;
};

}  // namespace tavrin::gui

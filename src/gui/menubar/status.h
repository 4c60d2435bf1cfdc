#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/time.h"

namespace tavrin::gui {

enum class MenubarState {
  Loading,
  NotEnrolled,
  NotLoggedIn,
  LoginExpired,
  NoSandbox,
  NoWorkspaceGateway,
  NeedsBless,
  SandboxRunning,
  SandboxStopped,
  Error,
};

/// The state's name in the log.
std::string_view state_slug(MenubarState state);

struct SandboxCandidate {
  std::string selector;
  std::string container_id;
  std::string name;
  std::string state;
};

/// What the tray knows from one `status` report.
struct StatusSnapshot {
  static StatusSnapshot failure(std::string message) {
    return {.state = MenubarState::Error, .error = std::move(message)};
  }

  MenubarState state = MenubarState::Loading;
  std::string error;
  std::optional<WallTime> cert_valid_to;  ///< Only while it is still ahead.
  std::optional<std::string> principal;
  std::optional<std::string> container_name;
  std::optional<std::string> container_id;
  std::vector<SandboxCandidate> candidates;
  bool gateway = false;
  bool can_start = true;
  bool can_stop = true;
  bool can_destroy = false;
  bool can_create = true;
};

/// Takes any value: a member of the wrong type counts as absent.
StatusSnapshot read_status_report(const Json& report, WallTime now);

/// The line of a failed `status`'s standard error that best says why.
std::string failure_detail(std::string_view error_output);

}  // namespace tavrin::gui

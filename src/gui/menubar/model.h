#pragma once

#include <optional>
#include <string>

#include "gui/menubar/status.h"

// What passes between the controller and the panels.
namespace tavrin::gui {

enum class LinkState { Down, Up, Unreported };
enum class CodexState { Checking, SignedIn, SignedOut, CheckFailed, TimedOut };

/// What the window is waiting for the user to confirm or choose.
enum class Pending { Nothing, Reset, Destroy, Switch };

struct Progress {
  std::string label;
  std::optional<std::string> hint;
};

struct WindowModel {
  StatusSnapshot status;
  std::optional<std::chrono::seconds> time_left;  ///< Of the sign-in, counted down as it is drawn.
  std::optional<Progress> busy;
  std::optional<std::string> notice;
  Pending pending = Pending::Nothing;
  bool quit_requested = false;
  bool share_ready = false;
  LinkState bridge_link = LinkState::Down;  ///< Also down while no bridge runs.
  CodexState codex_state = CodexState::Checking;
};

struct WindowAction {
  enum Kind {
    SetUpConnector,
    ConnectClaude,
    CancelAction,
    SignIn,
    StartSandbox,
    StopSandbox,
    DestroySandbox,
    SetUpCodex,
    OpenCodexConnected,
    BrowseFiles,
    ProvisionInConsole,
    ManageInConsole,
    ChooseSandbox,
    OpenSwitcher,
    TryAgain,
    ResetConnector,
    CancelPending,
    Quit,
    CancelQuit,
  };

  Kind kind;
  std::string selector{};  ///< Of `ChooseSandbox`.

  bool operator==(const WindowAction&) const = default;
};

}  // namespace tavrin::gui

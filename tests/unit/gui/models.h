#pragma once

#include "gui/menubar/model.h"

namespace tavrin::test {

/// A signed-in user with three sandboxes, of which the first is the active one.
inline gui::StatusSnapshot status_in(gui::MenubarState state) {
  gui::StatusSnapshot status{
      .state = state,
      .principal = "alice",
      .candidates = {{"payments-api", "id-1", "alice-payments-api", "running"},
                     {"web-frontend", "id-2", "alice-web-frontend", "running"},
                     {"experiments", "id-3", "alice-experiments", "exited"}},
      .can_destroy = true};
  if (state == gui::MenubarState::SandboxRunning || state == gui::MenubarState::SandboxStopped) {
    status.container_name = "alice-payments-api";
    status.container_id = "id-1";
  }
  return status;
}

/// With every service in order. `change` makes it differ from that.
inline gui::WindowModel model_in(gui::MenubarState state,
                                 void (*change)(gui::WindowModel&) = nullptr) {
  gui::WindowModel model{.status = status_in(state),
                         .time_left = 3h + 12min,
                         .share_ready = true,
                         .bridge_link = gui::LinkState::Up,
                         .codex_state = gui::CodexState::SignedIn};
  if (change) change(model);
  return model;
}

}  // namespace tavrin::test

/*
 * Draws the panels of a running and of a stopped sandbox. Both begin with the same title and
 * sign-in rows and then offer what the status permits, falling back to the Console where there is
 * a gateway. Clicks end up in the panel's shared action. Destroying and resetting take two clicks,
 * and the step reached is kept in the model's `pending`, not here.
 */
#include <algorithm>

#include <fmt/format.h>

#include "gui/menubar/labels.h"
#include "gui/menubar/panels/panel.h"

namespace tavrin::gui {
namespace {

using enum WindowAction::Kind;

constexpr std::string_view manage_in_console = "Manage in Vorandel Console";

void title_row(const Panel& panel) {
  const StatusSnapshot& status = panel.model.status;
  const bool running = status.state == MenubarState::SandboxRunning;
  const std::string_view word = running ? "Running" : "Stopped";
  const Painter painter = panel.ui.painter();
  const Palette& palette = panel.ui.palette();

  Ui row = panel.text_row(TextStyle::Strong);
  painter.fill_circle(row.allocate({10, 10}).centre(), 4.5F,
                      running ? running_green : palette.weak_text);
  row.space(6);
  // The name gets what the state word and the two gaps of 6 leave over, so a long name is cut
  // instead of pushing the word out. With 380 available and a word 50 wide, that is 318. It never
  // gets less than 72, even if the word then has too little room.
  const float room = row.available_width() - painter.measure(word, TextStyle::Caption).width - 12;
  truncated_label(row, status.container_name.value_or("Vorandel Sandbox"), TextStyle::Strong,
                  palette.text, std::max(room, 72.0F));
  row.space(6);
  label(row, word, TextStyle::Caption, palette.weak_text);
}

/// From the right edge leftward.
void expiry(const Panel& panel, Ui& row, std::chrono::seconds left) {
  panel.on_click(dotted_link(row, "Extend", TextStyle::Small), SignIn);
  // As the row fills leftward, the bullet comes before the text, and the whole reads "Expires in
  // 3h 12m • Extend".
  for (const std::string& text : {std::string("•"), "Expires in " + format_time_left(left)}) {
    row.space(7);
    label(row, text, TextStyle::Small, row.palette().muted_text());
  }
}

void signed_in_row(const Panel& panel) {
  const StatusSnapshot& status = panel.model.status;
  const auto time_left = panel.model.time_left;
  if (!time_left && !status.principal) return;
  panel.ui.space(2);
  Ui left = panel.text_row(TextStyle::Small);
  // Covers the same area as `left` but fills it from the other edge, so the two share one line.
  Ui right = left.within(left.area(), Flow::Left);
  right.set_spacing(0);
  // This has to be drawn before the name, whose room is what `right` has left afterwards.
  if (time_left) expiry(panel, right, *time_left);
  if (!status.principal) return;
  // Keeps 12 free between the two texts, but leaves the name at least the width of its bare
  // prefix.
  const float room = std::max(panel.small_width("Signed in as …"), right.available_width() - 12);
  truncated_label(left, "Signed in as " + *status.principal, TextStyle::Small,
                  left.palette().muted_text(), room);
}

void tools_row(const Panel& panel) {
  Ui row = panel.ui.row(tool_card_height);
  const float width = (row.available_width() - item_spacing.width) / 2;
  panel.on_click(tool_card(row, {Picture::ClaudeApp, "Connect Claude", width}), ConnectClaude);
  const bool signed_in = panel.model.codex_state == CodexState::SignedIn;
  // False while the check runs and after it failed or timed out, for then neither of the two Codex
  // actions is known to fit.
  const bool known = signed_in || panel.model.codex_state == CodexState::SignedOut;
  panel.on_click(tool_card(row, {Picture::CodexApp, "Connect Codex", width, known}),
                 signed_in ? OpenCodexConnected : SetUpCodex);
}

void offer(const Panel& panel, const RowSpec& row, WindowAction::Kind kind) {
  panel.on_click(action_row(panel.ui, row), kind);
}

void offer_switch(const Panel& panel) {
  // One of the candidates may be the current sandbox, so it takes two for a choice.
  if (panel.model.status.candidates.size() >= 2) {
    offer(panel, {icon_switch, "Switch Sandbox"}, OpenSwitcher);
  }
}

// Until `pending` equals `armed` this is an ordinary row. After that a red button and a "Cancel"
// link replace it. Both the row and the button send the same `kind`, so whoever handles the action
// must look at `pending` to know whether it is confirmed.
void offer_in_two_steps(const Panel& panel, const RowSpec& row, WindowAction::Kind kind,
                        Pending armed) {
  if (panel.model.pending != armed) return offer(panel, row, kind);
  const std::string text = fmt::format("{} · confirm", row.text);
  const ButtonSpec button{.text = text, .fill = panel.ui.palette().error, .height = 30};
  panel.on_click(icon_text_button(panel.ui, button), kind);
  panel.ui.space(4);
  panel.centred_link("Cancel", CancelPending);
}

}  // namespace

void running_panel(const Panel& panel) {
  const WindowModel& model = panel.model;
  title_row(panel);
  signed_in_row(panel);
  // `Unreported` shows no hint, since nothing then says that the link is down.
  if (model.bridge_link == LinkState::Down) {
    panel.ui.space(6);
    hint_label(panel.ui, "Reconnecting to your workspace…");
  }
  panel.ui.space(20);
  tools_row(panel);
  panel.ui.space(20);
  offer_switch(panel);
  offer(panel, {icon_folder, "Browse Files", icon_external, model.share_ready}, BrowseFiles);
  // Without the right to stop it and without a gateway, neither row appears.
  if (model.status.can_stop) {
    offer(panel, {icon_stop, "Stop Sandbox"}, StopSandbox);
  } else if (model.status.gateway) {
    offer(panel, {icon_external, manage_in_console}, ManageInConsole);
  }
}

void stopped_panel(const Panel& panel) {
  const StatusSnapshot& status = panel.model.status;
  title_row(panel);
  signed_in_row(panel);
  panel.ui.space(20);
  if (status.can_start) {
    panel.primary_button("Start Sandbox", StartSandbox, icon_play);
  } else if (status.gateway) {
    offer(panel, {icon_external, manage_in_console}, ProvisionInConsole);
  }
  panel.ui.space(20);
  offer_switch(panel);
  // Destroying is offered only where a sandbox can be created again afterwards.
  if (status.can_destroy && status.can_create) {
    offer_in_two_steps(panel, {icon_trash, "Destroy Sandbox"}, DestroySandbox, Pending::Destroy);
  } else if (status.gateway) {
    offer(panel, {icon_external, manage_in_console}, ProvisionInConsole);
  }
  // `pending` holds one value, so this row and the one for destroying are never armed together.
  offer_in_two_steps(panel, {icon_reset, "Reset Connector"}, ResetConnector, Pending::Reset);
}

}  // namespace tavrin::gui

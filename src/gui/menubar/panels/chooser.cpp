/*
 * Draws the list from which the user picks a sandbox, for a first choice or to switch away from
 * the current one. The candidate whose container the status names is set apart at the top and
 * cannot be clicked; the others follow as clickable cards. A click takes no effect here: it is
 * written to the action that the panel refers to, for the caller to read once the frame is drawn.
 */
#include <algorithm>

#include <fmt/format.h>

#include "gui/menubar/labels.h"
#include "gui/menubar/panels/panel.h"

namespace tavrin::gui {
namespace {

void describe_candidate(const Ui& ui, Rect content, const SandboxCandidate& candidate) {
  constexpr float dot_radius = 3.5F;
  const Palette& palette = ui.palette();
  Ui name = ui.within(content);
  truncated_label(name, candidate.name, TextStyle::Body, palette.text, content.width);

  // The 12 at the left make room for the dot, which is 7 across.
  Ui detail = ui.within(content.inset({.left = 12, .top = 15}));
  truncated_label(
      detail, fmt::format("{} — {}", candidate.selector, container_state_label(candidate.state)),
      TextStyle::Small, palette.weak_text, detail.available_width());
  // Painted after the text, because the dot is centred on the height that the text has used.
  ui.painter().fill_circle({content.x + dot_radius, detail.area().y + detail.used() / 2},
                           dot_radius,
                           candidate.state == "running" ? running_green : palette.weak_text);
}

void candidate_row(const Panel& panel, const SandboxCandidate& candidate) {
  Ui& ui = panel.ui;
  const WidgetResponse card =
      ui.interact(ui.allocate({ui.available_width(), 42}), candidate.selector);
  if (card.hovered) ui.painter().fill(card.rect, ui.palette().faint_background, corner_radius);
  ui.painter().border(card.rect, {ui.palette().border.faded(0.6F)}, corner_radius);
  describe_candidate(ui, card.rect.inset({.left = 10, .top = 7, .right = 10}), candidate);
  // The selector goes along, since the kind alone does not say which sandbox was meant.
  if (card.clicked) panel.action = {WindowAction::ChooseSandbox, candidate.selector};
  ui.space(6);
}

void back_row(const Panel& panel) {
  Ui row = panel.text_row(TextStyle::Small);
  const float height = row.area().height;
  icon_back(row.painter(), row.allocate({0.7F * height, height}), row.palette().weak_text);
  row.space(2);
  panel.on_click(dotted_link(row, "Cancel", TextStyle::Small), WindowAction::CancelPending);
}

void current_section(Ui& ui, const SandboxCandidate& current) {
  hint_label(ui, "Current");
  ui.space(4);
  describe_candidate(ui, ui.allocate({ui.available_width(), 30}), current);
  ui.space(16);
  hint_label(ui, "Available");
  ui.space(4);
}

}  // namespace

void sandbox_chooser(const Panel& panel, ChooserMode mode) {
  Ui& ui = panel.ui;
  const StatusSnapshot& status = panel.model.status;
  if (mode == ChooserMode::Switch) back_row(panel);
  ui.space(10);
  label(ui, mode == ChooserMode::Switch ? "Switch sandbox" : "Choose a sandbox", TextStyle::Strong);
  ui.space(14);

  const auto is_current = [&](const SandboxCandidate& candidate) {
    return candidate.container_id == status.container_id;
  };
  // This finds the first match only, while the loop below skips every match, so a container listed
  // twice is shown once.
  const auto current = std::ranges::find_if(status.candidates, is_current);
  // Without a current sandbox both headings are left out, and the cards follow the title directly.
  if (current != status.candidates.end()) current_section(ui, *current);
  for (const SandboxCandidate& candidate : status.candidates) {
    if (!is_current(candidate)) candidate_row(panel, candidate);
  }
  if (!status.gateway) return;
  ui.space(12);
  panel.on_click(dotted_link(ui, "Provision a new workspace in Console →", TextStyle::Body),
                 WindowAction::ProvisionInConsole);
}

}  // namespace tavrin::gui

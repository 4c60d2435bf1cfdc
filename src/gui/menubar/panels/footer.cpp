/*
 * Draws what stands below the window's body: the time left of the sign-in, the links to extend it
 * or to reset, and the question that confirms a reset. The state, the notice and the pending
 * choice decide which of these appear. A running or stopped sandbox gets no expiry row here,
 * because its own panel shows the time left.
 */
#include <algorithm>

#include "gui/menubar/labels.h"
#include "gui/menubar/panels/panel.h"

namespace tavrin::gui {
namespace {

using enum MenubarState;

struct Link {
  std::string_view text;
  WindowAction::Kind action;
};

bool is_one_of(MenubarState state, std::initializer_list<MenubarState> states) {
  return std::ranges::find(states, state) != states.end();
}

void expiry_row(const Panel& panel, std::chrono::seconds left, bool with_reset) {
  constexpr std::string_view separator = " · ";
  constexpr float gap = 2;
  const std::string text = "Signed in — expires in " + format_time_left(left);
  std::vector<Link> links{{"Extend", WindowAction::SignIn}};
  if (with_reset) links.push_back({"Reset", WindowAction::ResetConnector});

  // Each link adds its separator, its text and two gaps. Half of the width left over becomes the
  // indent: with 400 available and 300 needed, the row starts at 50. A row that is too wide starts
  // at 0.
  float width = panel.small_width(text);
  for (const Link& link : links) {
    width += panel.small_width(separator) + panel.small_width(link.text) + 2 * gap;
  }
  Ui row = panel.text_row(TextStyle::Small);
  row.set_spacing(gap);
  row.space(std::max((row.available_width() - width) / 2, 0.0F));
  hint_label(row, text);
  for (const Link& link : links) {
    hint_label(row, separator);
    panel.on_click(dotted_link(row, link.text, TextStyle::Small), link.action);
  }
}

// Sends the same action as the "Reset" link, so only `pending` tells the first click from the
// confirmation.
void reset_question(const Panel& panel) {
  const TextSpan question{"This will reset Vorandel Connector. Confirm?", TextStyle::Body,
                          panel.ui.palette().error, true};
  panel.ui.nest({}, Flow::DownCentred, [&](Ui& centre) {
    if (paragraph(centre, {question})) panel.action = {WindowAction::ResetConnector};
  });
}

}  // namespace

void window_footer(const Panel& panel) {
  const StatusSnapshot& status = panel.model.status;
  const bool no_sandbox =
      is_one_of(status.state, {NoSandbox, NoWorkspaceGateway, NeedsBless, Error});
  const bool show_expiry = panel.model.time_left && (no_sandbox || status.state == NotEnrolled);
  // A stopped sandbox is not among these, for its panel has a reset row of its own.
  const bool offer_reset = no_sandbox || is_one_of(status.state, {NotLoggedIn, LoginExpired}) ||
                           (panel.model.notice && status.state == SandboxRunning);
  const bool armed = panel.model.pending == Pending::Reset;

  if (show_expiry) {
    panel.ui.space(10);
    // Once armed, the row loses its "Reset" link, as the question below takes its place.
    expiry_row(panel, *panel.model.time_left, offer_reset && !armed);
  }
  if (offer_reset && armed) {
    panel.ui.space(show_expiry ? 4 : 12);
    reset_question(panel);
  } else if (offer_reset && !show_expiry) {
    panel.ui.space(10);
    panel.centred_link("Reset", WindowAction::ResetConnector);
  }
}

}  // namespace tavrin::gui

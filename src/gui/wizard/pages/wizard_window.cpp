/*
 * Lays out the wizard window on each draw: the sidebar at the left, the page in a scrolling area
 * and the buttons in a footer below it. The page writes its request into a local slot and the
 * footer returns its own, and at most one of them reaches the caller.
 */
#include "gui/wizard/pages/wizard_window.h"

#include <utility>

#include "gui/kit/containers.h"
#include "gui/kit/page.h"
#include "gui/kit/widgets.h"
#include "gui/wizard/pages/page.h"

namespace tavrin::gui {
namespace {

using enum WizardPage;

constexpr float sidebar_width = 230;

// An empty `primary` means that there is no such button.
struct Buttons {
  bool back = false;
  std::string_view primary{};
  bool on_enter = false;
};

Buttons buttons_of(WizardPage page, const WizardForm& form) {
  switch (page) {
    case Welcome: return {.primary = "Continue", .on_enter = true};
    case AlreadyEnrolled: return {.back = true, .primary = "Remove and continue"};
    case ChooseMethod: return {.back = true, .primary = form.pending_method ? "Next" : ""};
    // `on_enter` stays false for the two forms, whose text fields turn Enter into `Proceed`
    // themselves.
    case SignInForm: return {.back = true, .primary = "Sign in"};
    case SshKeyForm: return {.back = true, .primary = "Install key"};
    case FixKeyPermissions: return {.back = true, .primary = "Fix and continue"};
    case ChooseProvider: return {.back = true};
    case Working: return {};
    case Done: return {.primary = "Close and Continue to Connector", .on_enter = true};
  }
  // Getting here is undefined behaviour, so a new page needs its own case above.
  std::unreachable();
}

std::optional<WizardAction> draw_wizard_footer(const Ui& ui, Rect area, const Buttons& buttons) {
  Ui left = ui.within(area, Flow::Right);
  Ui right = ui.within(area, Flow::Left);
  // Both buttons are evaluated before the first return, so that a click on one does not keep the
  // other from being drawn.
  const bool back = buttons.back && outline_button(left, "Back", {72, area.height}).clicked;
  const bool proceed = !buttons.primary.empty() && window_button(right, buttons.primary);
  if (back) return {{WizardAction::Kind::Back}};
  if (proceed || (buttons.on_enter && ui.take_key(Key::Enter))) {
    return {{WizardAction::Kind::Proceed}};
  }
  return std::nullopt;
}

}  // namespace

std::optional<WizardAction> wizard_ui(Ui& ui, const WizardModel& model, WizardForm& form) {
  const Rect main = ui.area().inset({.left = sidebar_width});
  // The inset from the right is the width of the main part: in a window 720 wide that is 490,
  // which leaves 230.
  Ui sidebar = ui.within(ui.area().inset({.right = main.width}));
  wizard_sidebar(sidebar, model.page);

  // An error comes last on its page, and must not be out of sight.
  const Scroll scroll = model.error ? Scroll::FollowEnd : Scroll::Free;
  const std::string name = fmt::format("page {}", std::to_underlying(model.page));
  std::optional<WizardAction> action;
  scroll_area(ui, name.c_str(), main.inset({.bottom = page_footer_height}),
              {page_margin, 26, page_margin, 6}, scroll, [&](Ui& body) {
                draw_wizard_page({body, model, form, action});
                if (!model.error) return;
                body.space(22);
                error_line(body, *model.error);
              });
  const auto pressed = draw_wizard_footer(ui, page_footer(main), buttons_of(model.page, form));
  // A request from the page wins over one from the footer, which has been drawn in either case.
  return action ? action : pressed;
}

}  // namespace tavrin::gui

/*
 * Draws the bodies of the wizard's pages and picks the one that `model.page` names. The model is
 * read-only here: a control that was used either edits the form or leaves a request in
 * `page.action`. Nothing is remembered between calls, so what a page shows follows from the model
 * and the form alone.
 */
#include "base/text.h"
#include "gui/kit/controls.h"
#include "gui/kit/page.h"
#include "gui/settings.h"
#include "gui/wizard/pages/page.h"

namespace tavrin::gui {
namespace {

void works_with_row(Ui& ui, std::string_view name, Picture picture) {
  Ui row = ui.row(24);
  row.set_spacing(10);
  ui.painter().picture(row.allocate({24, 24}), picture);
  label(row, name);
}

void welcome(const Page& page) {
  Ui& ui = page.ui;
  page.heading("Welcome to Vorandel Connector", 18);
  label(ui,
        "Connect your AI coding tools to a Vorandel sandbox in the cloud, so your work runs in a "
        "secure remote environment, not on your computer.");
  ui.space(20);
  hint_label(ui, "Works with");
  ui.space(8);
  works_with_row(ui, "Claude Code Desktop", Picture::ClaudeApp);
  ui.space(4);
  works_with_row(ui, "Codex", Picture::CodexApp);
  ui.space(18);
  page.linked_text(
      {{"Connecting to VS Code or Cursor's classic editor? Install ", TextStyle::Small},
       {.text = "Vorandel Connector for VS Code", .style = TextStyle::Small, .is_link = true},
       {" instead.", TextStyle::Small}},
      editor_extension_url());
}

void already_enrolled(const Page& page) {
  page.heading("This computer is already enrolled", 22);
  label(page.ui,
        "This computer already has a Vorandel identity. To connect a different way, Connector "
        "first signs you out and removes the existing enrollment — your managed ~/.ssh/config "
        "block and pinned host key are cleared. Your own SSH key files are never touched.");
}

void choose_method(const Page& page) {
  page.heading("How do you want to authenticate?", 14);
  // One block holds both cards. Its height is the 148 to which `option_card` pads the contents of
  // a card with an icon, plus its margins of 10 above and below, so these numbers have to change
  // together.
  const Rect both = page.ui.allocate({page.ui.available_width(), 168});
  // What each card leaves free for the other one and the gap. With a width of 400 and a spacing of
  // 8 this is 204, so each card is 196 wide and 196 + 8 + 196 fills the block.
  const float other_column = (both.width + item_spacing.width) / 2;
  const auto offer = [&](AuthMethod method, Margins margins, OptionCard card) {
    Ui column = page.ui.within(both.inset(margins));
    card.selected = page.form.pending_method == method;
    // A click just stores the method, and the footer then offers its "Next" button. The card has
    // been drawn by this time, so its own highlight follows on the next draw.
    if (option_card(column, card)) page.form.pending_method = method;
  };
  offer(AuthMethod::SignIn, {.right = other_column},
        {.icon = icon_person_with_key,
         .title = "Sign in with Vorandel",
         .description = "Use your Vorandel account or your organization's single sign-on.",
         .recommended = true});
  offer(AuthMethod::SshKey, {.left = other_column},
        {.icon = icon_key, .title = "SSH key", .description = "Connect with an SSH key directly."});
}

void fix_key_permissions(const Page& page) {
  page.heading("Fix key permissions?", 14);
  // The path may hold bytes that are not valid text, so the finished sentence is decoded as a
  // whole.
  label(page.ui, decode_lossy(fmt::format("The key {} has permissions OpenSSH will refuse ({}).",
                                          page.form.key_path, page.model.perm_problem)));
  page.ui.space(8);
  label(page.ui,
        "Tavrin can restrict the file to your user only. The key itself is not modified — only "
        "its permissions.");
}

void choose_provider(const Page& page) {
  page.heading("Choose a sign-in provider", 22);
  label(page.ui,
        "Your organization offers more than one identity provider. Pick the one you use to sign "
        "in.");
  page.ui.space(14);
  for (const std::string& name : page.model.providers) {
    if (option_card(page.ui, {.title = name, .description = "OIDC identity provider"})) {
      // The click is the whole choice, as the footer has no primary button on this page. The name
      // travels in the action because the form keeps no record of it here.
      page.action = {WizardAction::Kind::PickProvider, name};
    }
    page.ui.space(22);
  }
}

// Leaves no action, and the footer has no buttons for this page either, so the user can only wait.
void working(const Page& page) {
  busy_row(page.ui, page.model.working.title, page.model.working.detail);
}

void done(const Page& page) {
  page.heading("Continue to Vorandel Connector", 14);
  label(page.ui,
        "Open Vorandel Connector from your system tray to connect Claude and/or Codex to your "
        "Vorandel sandbox.");
  page.ui.space(18);
  // The box shows the model's value and a click merely asks for a change. If that fails, the box
  // keeps showing what the model says, with the error below it.
  if (checkbox(page.ui, "Start Vorandel Connector when I log in", page.model.start_at_login)) {
    page.action = {WizardAction::Kind::ToggleStartAtLogin};
  }
  if (page.model.login_item_error) error_line(page.ui, *page.model.login_item_error);
}

}  // namespace

void draw_wizard_page(const Page& page) {
  // There is no `default`, so that a compiler which warns about unhandled enumerators points here
  // when a page is added.
  switch (page.model.page) {
    case WizardPage::Welcome: return welcome(page);
    case WizardPage::AlreadyEnrolled: return already_enrolled(page);
    case WizardPage::ChooseMethod: return choose_method(page);
    case WizardPage::SignInForm: return sign_in_form(page);
    case WizardPage::SshKeyForm: return ssh_key_form(page);
    case WizardPage::FixKeyPermissions: return fix_key_permissions(page);
    case WizardPage::ChooseProvider: return choose_provider(page);
    case WizardPage::Working: return working(page);
    case WizardPage::Done: return done(page);
  }
}

}  // namespace tavrin::gui

/*
 * Draws the two wizard forms that take typed input, one for signing in and one for an SSH key.
 * What the user types or picks goes straight into the page's `WizardForm`, while a wish to move on
 * or to browse for a key is left in `page.action` for the caller to carry out. Both forms put the
 * SSH user into a collapsible section through the same helper, so they edit one value.
 */
#include "base/text.h"
#include "gui/kit/controls.h"
#include "gui/kit/text_field.h"
#include "gui/kit/widgets.h"
#include "gui/settings.h"
#include "gui/wizard/pages/page.h"

namespace tavrin::gui {
namespace {

/// True if Enter was pressed in it.
bool titled_field(Ui& ui, TextStyle title_style, const FieldSpec& field, std::string& text) {
  label(ui, field.name, title_style);
  ui.space(2);
  return text_field(ui, field, text);
}

// The result is dropped, so Enter in this field does not submit the form.
void ssh_user_field(Ui& ui, WizardForm& form) {
  titled_field(ui, TextStyle::StrongDetail, {"SSH user", config::default_host_user, 180},
               form.ssh_user);
}

std::string key_label(const Path& key) {
  // A path without a file name is shown whole, as its entry would otherwise be blank.
  if (key.empty()) return "(select a key)";
  return decode_lossy(key.filename().empty() ? key.string() : key.filename());
}

void key_picker(const Page& page) {
  constexpr float button_width = 88;
  const std::vector<Path>& keys = page.model.key_pairs;
  std::vector<std::string> labels;
  std::optional<std::size_t> selected;
  for (const Path& key : keys) {
    // The label is pushed just below, so the current size is this key's index: with two labels in
    // place, a match on the third key gives 2. A path from elsewhere matches nothing and leaves
    // `selected` empty, though the face still shows its name.
    if (key == page.form.key_path) selected = labels.size();
    labels.push_back(key_label(key));
  }
  Ui row = page.ui.row(field_height);
  const auto chosen =
      drop_down(row, {.name = "SSH private key",
                      .face = key_label(page.form.key_path),
                      .width = row.available_width() - item_spacing.width - button_width,
                      .entries = labels,
                      .selected = selected,
                      .text_when_empty = "(no keypairs found in ~/.ssh/)"});
  // `labels` was filled in the order of `keys`, so one index fits both.
  if (chosen) page.form.key_path = keys[*chosen];
  if (outline_button(row, "Browse…", {button_width, field_height}).clicked) {
    page.action = {WizardAction::Kind::BrowseForKey};
  }
}

}  // namespace

void sign_in_form(const Page& page) {
  Ui& ui = page.ui;
  WizardForm& form = page.form;
  page.heading("Sign in with Vorandel", 22);
  page.linked_text({{"Paste your Enrollment URL to authenticate. If you have an individual "
                     "account, you can find this in "},
                    {.text = "Vorandel Console", .is_link = true},
                    {"."}},
                   console_workspaces_url());
  ui.space(22);
  bool submitted = titled_field(ui, TextStyle::Strong, {"Enrollment URL", example_enrollment_url()},
                                form.enrollment_url);
  ui.space(18);
  collapsible(ui, "Advanced", form.sign_in_advanced, [&](Ui& inner) {
    // `|=` draws the field even when `submitted` is already true; `||` would skip it for that
    // pass.
    submitted |= titled_field(inner, TextStyle::StrongDetail, {"Dev host", example_dev_host()},
                              form.dev_host);
    inner.space(4);
    hint_label(inner,
               "Set this to connect to a dev host you or your team runs. Leave blank for a "
               "Vorandel-managed sandbox.");
    inner.space(14);
    ssh_user_field(inner, form);
  });
  if (submitted) page.action = {WizardAction::Kind::Proceed};
}

void ssh_key_form(const Page& page) {
  Ui& ui = page.ui;
  WizardForm& form = page.form;
  page.heading("Use your SSH key", 12);
  // The picker further down runs later, so a click on its button in the same pass replaces this
  // action.
  if (titled_field(ui, TextStyle::Strong, {"Bootstrap string", "<host>#fp=SHA256:<base64>"},
                   form.bootstrap)) {
    page.action = {WizardAction::Kind::Proceed};
  }
  ui.space(4);
  hint_label(ui, "Pairs your sandbox's host with its pinned key fingerprint.");
  ui.space(14);
  label(ui, "SSH private key", TextStyle::Strong);
  ui.space(2);
  key_picker(page);
  ui.space(2);
  // The picker shows just the file name, and keys in different folders can share one, so the full
  // path follows.
  if (!form.key_path.empty()) {
    label(ui, decode_lossy(form.key_path.string()), TextStyle::Body, ui.palette().weak_text);
  }
  ui.space(8);
  collapsible(ui, "Advanced", form.key_advanced, [&](Ui& inner) {
    ssh_user_field(inner, form);
    inner.space(6);
    hint_label(inner,
               "Host key algorithms and agent forwarding are pinned automatically per the "
               "optional-auth spec.");
  });
}

}  // namespace tavrin::gui

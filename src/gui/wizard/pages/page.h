#pragma once

#include "gui/kit/icons.h"
#include "gui/kit/label.h"
#include "gui/wizard/model.h"

// What the files of this folder share.
namespace tavrin::gui {

/// Where a page is drawn, what it shows and edits, and the action of the control that was used.
struct Page {
  Ui& ui;
  const WizardModel& model;
  WizardForm& form;
  std::optional<WizardAction>& action;

  void heading(std::string_view text, float space_after) const {
    ui.space(22);
    label(ui, text, TextStyle::Heading);
    ui.space(space_after);
  }

  /// One paragraph with a link in it.
  void linked_text(const std::vector<TextSpan>& spans, std::string_view url) const {
    if (paragraph(ui, spans)) action = {WizardAction::Kind::OpenLink, std::string(url)};
  }
};

void wizard_sidebar(Ui& ui, WizardPage page);
void draw_wizard_page(const Page& page);
void sign_in_form(const Page& page);
void ssh_key_form(const Page& page);

struct OptionCard {
  Icon icon = nullptr;
  std::string_view title;
  std::string_view description;
  bool recommended = false;
  bool selected = false;
};

/// True if it was clicked.
bool option_card(Ui& ui, const OptionCard& card);

}  // namespace tavrin::gui

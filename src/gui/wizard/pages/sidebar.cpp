/*
 * Draws the wizard's left column, with the brand above the list of steps. The page is mapped to
 * one of three steps, and each step is then styled by whether it lies before, at or after that
 * one.
 */
#include <array>

#include "gui/wizard/pages/page.h"

namespace tavrin::gui {
namespace {

constexpr std::array step_names{"Welcome", "Authenticate", "Continue to Connector"};

// Returns an index into `step_names`. The comparison relies on the order of the enumerators: a
// page placed up to `AlreadyEnrolled` counts as the first step, and a later one other than `Done`
// as the second.
std::size_t step_of(WizardPage page) {
  if (page <= WizardPage::AlreadyEnrolled) return 0;
  return page == WizardPage::Done ? 2 : 1;
}

void brand_row(Ui& ui) {
  Ui row = ui.row(22);
  row.set_spacing(4);
  ui.painter().picture(row.allocate({22, 22}), Picture::BrandMark);
  label(row, "Vorandel", TextStyle::Heading);
  label(row, "Connector", TextStyle::Brand);
}

void step_label(Ui& ui, std::size_t step, std::size_t current) {
  const Palette& palette = ui.palette();
  const Colour reached = palette.hyperlink.faded(step == current ? 1 : 0.5F);
  Ui row = ui.row(18);
  row.space(4);
  ui.painter().fill_circle(row.allocate({12, 14}).centre(), 5,
                           step > current ? palette.weak_text : reached);
  row.space(2);
  label(row, step_names.at(step), step == current ? TextStyle::Strong : TextStyle::Body,
        step > current ? palette.weak_text : palette.text);
}

}  // namespace

void wizard_sidebar(Ui& ui, WizardPage page) {
  const Rect area = ui.area();
  ui.painter().fill(area, ui.palette().sunken_background);
  // Leaves a strip 1 wide at the right edge: a width of 230 is inset by 229 from the left.
  ui.painter().fill(area.inset({.left = area.width - 1}), ui.palette().border);
  Ui column = ui.within(area.inset(Margins::all(18)));
  column.space(28);
  brand_row(column);
  column.space(28);
  for (std::size_t step = 0; step < step_names.size(); ++step) {
    step_label(column, step, step_of(page));
    column.space(22);
  }
}

}  // namespace tavrin::gui

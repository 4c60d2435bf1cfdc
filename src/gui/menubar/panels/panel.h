#pragma once

#include "gui/kit/label.h"
#include "gui/kit/widgets.h"
#include "gui/menubar/model.h"

// What the files of this folder share.
namespace tavrin::gui {

/// Where a panel is drawn, what it shows, and the action of the control that was clicked last.
struct Panel {
  Ui& ui;
  const WindowModel& model;
  std::optional<WindowAction>& action;

  void on_click(const WidgetResponse& control, WindowAction::Kind kind) const {
    if (control.clicked) action = {kind};
  }

  void primary_button(std::string_view text, WindowAction::Kind kind, Icon icon = nullptr) const {
    const ButtonSpec button{
        .text = text, .fill = ui.palette().hyperlink, .height = 36, .icon = icon};
    on_click(icon_text_button(ui, button), kind);
  }

  void centred_link(std::string_view text, WindowAction::Kind kind) const {
    ui.nest({}, Flow::DownCentred,
            [&](Ui& centre) { on_click(dotted_link(centre, text, TextStyle::Body), kind); });
  }

  /// A row as high as a line of text, without spacing of its own.
  Ui text_row(TextStyle style) const {
    Ui row = ui.row(ui.painter().measure("", style).height);
    row.set_spacing(0);
    return row;
  }

  float small_width(std::string_view text) const {
    return ui.painter().measure(text, TextStyle::Small).width;
  }
};

void running_panel(const Panel& panel);
void stopped_panel(const Panel& panel);

enum class ChooserMode { Choose, Switch };
void sandbox_chooser(const Panel& panel, ChooserMode mode);

void window_footer(const Panel& panel);

}  // namespace tavrin::gui

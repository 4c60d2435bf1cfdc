/*
 * Runs the toolkit's one-line input inside a box painted by the kit. Each field's state lives in
 * the context under its widget id, so it lasts between frames. While the field has the keyboard, a
 * callback copies the toolkit's selection into that state, and the context menu later pastes over
 * it. A paste also marks the selection as moved, which makes the next frame give the field the
 * focus again and put the cursor in its new place.
 */
#include "gui/kit/text_field.h"

#include <algorithm>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "base/text.h"
#include "gui/kit/containers.h"
#include "gui/kit/toolkit.h"
#include "gui/kit/widgets.h"

namespace tavrin::gui {
namespace {

// Shared by the hint and the toolkit's text, so that typed text starts where the hint stood.
constexpr float field_padding = 8;

/// Called on every frame in which the field has the keyboard.
int exchange_selection(ImGuiInputTextCallbackData* edit) {
  FieldState& state = *static_cast<FieldState*>(edit->UserData);
  // The flag is cleared as it is read, so the cursor is moved once; otherwise it would be pinned
  // there on every frame. `paste` sets the flag together with a selection, so the selection has a
  // value here.
  if (std::exchange(state.selection_moved, false)) {
    edit->CursorPos = static_cast<int>(state.selection->cursor);
    edit->SelectionStart = edit->SelectionEnd = edit->CursorPos;
  }
  // With nothing selected, both ends are the cursor, and a paste then inserts without replacing.
  const auto [from, to] = edit->HasSelection() ? std::pair(edit->SelectionStart, edit->SelectionEnd)
                                               : std::pair(edit->CursorPos, edit->CursorPos);
  state.selection = {static_cast<std::size_t>(from), static_cast<std::size_t>(to)};
  return 0;
}

void paste(std::string_view pasted, std::string& text, FieldState& state) {
  // A field that has not yet had the keyboard has no selection, and a paste replaces its whole
  // text.
  const Selection selection = state.selection.value_or(Selection{0, text.size()});
  // A selection made backwards has its anchor after its cursor: anchor 7 and cursor 3 replace the
  // bytes from 3 up to 7.
  const std::size_t from = first_bytes(text, std::min(selection.anchor, selection.cursor)).size();
  const std::size_t to = first_bytes(text, std::max(selection.anchor, selection.cursor)).size();
  text.replace(from, to - from, flatten_to_one_line(pasted));
  state = {Selection{from + pasted.size(), from + pasted.size()}, true};
}

void paste_menu(Ui& menu, FieldState& state, std::string& text) {
  const std::string pasted = menu.context().clipboard.read();
  // With an empty clipboard the row is disabled and cannot report a click, so `paste` is not
  // reached.
  if (!action_row(menu, {.text = "Paste", .enabled = !pasted.empty()}).clicked) return;
  paste(pasted, text, state);
  close_popup(menu);
}

/// The toolkit's own field, without a frame.
bool edit(Context& context, Rect rect, FieldState& state, std::string& text) {
  const ImRect box = snapped(rect, context.view.scale);
  ImFont& font = context.fonts.font_for(TextStyle::Body, text);
  ImGui::PushFont(&font);
  // The toolkit makes its field as high as the font plus twice this padding, so the padding
  // centres the text: a box of 29 pixels and a font of 17 give 6 above and 6 below.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      {std::round(field_padding * context.view.scale),
                       std::floor((box.GetHeight() - font.FontSize) / 2)});
  ImGui::SetCursorScreenPos(box.Min);
  ImGui::SetNextItemWidth(box.GetWidth());
  // Long text scrolls sideways in the field. The clip keeps it 5 logical pixels away from the
  // box's left and right edges.
  const ImRect visible = snapped(rect.inset({.left = 5, .right = 5}), context.view.scale);
  ImGui::GetWindowDrawList()->PushClipRect(visible.Min, visible.Max, true);
  const bool entered = ImGui::InputText(
      "##", &text, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackAlways,
      exchange_selection, &state);
  ImGui::GetWindowDrawList()->PopClipRect();
  ImGui::PopStyleVar();
  ImGui::PopFont();
  if (context.on_text && !text.empty()) context.on_text(text, rect);
  return entered;
}

/// Before the field is drawn: the toolkit's idea of who has the keyboard follows ours.
void pass_focus_on(bool has_focus) {
  // The id is hashed from "##" and the id stack, so this must run under the same `PushID` and with
  // the same label as the `InputText` in `edit`.
  const bool editing = ImGui::GetActiveID() == ImGui::GetID("##");
  // This applies to the next widget submitted, so nothing may come between this call and the input
  // field.
  if (has_focus && !editing) ImGui::SetKeyboardFocusHere();
  // A held left button postpones the release, so that a press the toolkit is still handling is not
  // cut short.
  if (!has_focus && editing && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) ImGui::ClearActiveID();
}

void draw_box(const Ui& ui, Rect rect, std::string_view hint, bool has_focus) {
  const Painter painter = ui.painter();
  const Palette& palette = ui.palette();
  painter.fill(rect, palette.sunken_background, corner_radius);
  painter.border(rect, {has_focus ? palette.hyperlink : palette.border}, corner_radius);
  Ui row = ui.within(rect.inset({.left = field_padding}), Flow::Right);
  painter.text(row.allocate(painter.measure(hint, TextStyle::Body)).origin(), hint, TextStyle::Body,
               palette.weak_text);
}

}  // namespace

bool text_field(Ui& ui, const FieldSpec& field, std::string& text) {
  Context& context = ui.context();
  const Rect rect = ui.allocate({field.width.value_or(ui.available_width()), field_height});
  const WidgetId id = context.focus.enter(field.name);
  FieldState& state = context.fields[id];
  // Before the box and the toolkit's field are drawn, so that both already see the focus in this
  // frame.
  if (state.selection_moved) context.focus.give_to(id);
  draw_box(ui, rect, text.empty() ? field.hint : "", context.focus.is_on(id));

  ImGui::PushID(field.name);
  pass_focus_on(context.focus.is_on(id));
  // The key is taken only if the toolkit reported Enter for this field. If something else took it
  // first, the field does not count as entered.
  const bool entered = edit(context, rect, state, text) && ui.take_key(Key::Enter);
  ImGui::PopID();

  if (entered) context.focus.give_to(0);
  // These queries are about the last item submitted, which is the input field. They must stay
  // ahead of the popup, which submits items of its own.
  if (ImGui::IsItemHovered()) context.requests.cursor = Cursor::Text;
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) context.focus.give_to(id);
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
    open_popup(ui, field.name, logical(ImGui::GetMousePos(), context.view.scale));
  }
  popup(ui, field.name, 120, [&](Ui& menu) { paste_menu(menu, state, text); });
  return entered;
}

}  // namespace tavrin::gui

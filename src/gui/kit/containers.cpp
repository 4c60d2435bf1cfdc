/*
 * Draws boxes, scrolling areas and the two overlays, modal and popup. A height is known only after
 * the contents are drawn, so overlays are placed by the one kept in `Context::overlay_height`, and
 * `unsettled` is set when that guess was wrong. Both overlays go through `draw_overlay`, which
 * reports a dismissal: `popup` acts on it, while `modal` hands it to its caller.
 */
#include "gui/kit/containers.h"

#include <algorithm>

#include "gui/kit/toolkit.h"

namespace tavrin::gui {
namespace {

constexpr Colour backdrop{0, 0, 0, 100};
constexpr float modal_margin = 20;
constexpr float popup_margin = 4;

struct Overlay {
  Rect rect;  ///< Placed by the height that it had in the last frame.
  float margin;
  float radius;
  Colour backdrop = transparent;
};

void draw_shadow(const Painter& painter, Rect rect, float radius) {
  rect.y += 3;
  for (int step = 1; step <= 10; ++step) {
    const auto spread = static_cast<float>(step);
    // The factor falls from about 1.01 at step 1 to 0.19 at step 10. The layers overlap, so the
    // shadow is darkest next to the box and thins outwards.
    const Colour layer = Colour{0, 0, 0, 6}.faded(1.1F - spread / 11);
    painter.fill(rect.inset(Margins::all(-spread)), layer, radius + spread);
  }
}

// The frame in which the overlay appears does not count, or the click that opened it could close
// it at once.
bool clicked_beside(Rect rect, float scale) {
  return (ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
          ImGui::IsMouseClicked(ImGuiMouseButton_Right)) &&
         !ImGui::IsWindowAppearing() && !rect.contains(logical(ImGui::GetMousePos(), scale));
}

/// True if the user has dismissed it.
bool draw_overlay(const Ui& ui, const Overlay& overlay, const Draw& draw) {
  Context& context = ui.context();
  const FrameStyle style{
      Margins::all(overlay.margin), ui.palette().background, {ui.palette().border}, overlay.radius};
  bool dismissed = false;
  // This must come before the contents are drawn, so that Tab reaches only the widgets inside the
  // overlay.
  context.focus.cover();
  in_layer("overlay", ImGuiWindowFlags_None, [&] {
    ui.painter().fill({0, 0, context.view.size.width, context.view.size.height}, overlay.backdrop);
    draw_shadow(ui.painter(), overlay.rect, overlay.radius);
    Ui column = ui.within(overlay.rect);
    const Rect rect = frame(column, style, draw);
    // A box placed as 0 high that turns out to be 120 marks the frame unsettled; the next one is
    // placed by 120 and agrees. The `|=` keeps a mark that was set earlier in the frame.
    context.unsettled |= std::exchange(context.overlay_height, rect.height) != rect.height;
    dismissed = clicked_beside(rect, context.view.scale) || ui.take_key(Key::Escape);
  });
  return dismissed;
}

}  // namespace

Rect frame(Ui& ui, const FrameStyle& style, const Draw& draw) {
  // The box goes behind its contents, but its height is known only after them.
  ImDrawList* shapes = ImGui::GetWindowDrawList();
  ImDrawListSplitter depths;
  // Merging puts channel 0 beneath channel 1, whichever was drawn first.
  depths.Split(shapes, 2);
  depths.SetCurrentChannel(shapes, 1);
  const Rect rect = ui.nest(style.margins, Flow::Down, draw);
  depths.SetCurrentChannel(shapes, 0);
  ui.painter().fill(rect, style.fill, style.radius);
  ui.painter().border(rect, style.border, style.radius);
  depths.Merge(shapes);
  return rect;
}

void scroll_area(const Ui& ui, const char* name, Rect area, Margins margins, Scroll scroll,
                 const Draw& draw) {
  const float scale = ui.context().view.scale;
  const ImRect box = snapped(area, scale);
  ImGui::SetCursorScreenPos(box.Min);
  ImGui::BeginChild(name, box.GetSize(), false, ImGuiWindowFlags_NoBackground);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // The start moves up as the user scrolls: 40 physical pixels at scale 2 shift the column by 20
  // logical ones.
  area.y = start.y / scale;
  // The toolkit's content size is whole, so a fraction left here would make the comparison below
  // fail in every frame.
  const float height = std::floor(ui.within(area).nest(margins, Flow::Down, draw).height * scale);
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy({1, height});

  // The toolkit learns of a new height one frame late.
  if (ImGui::GetCurrentWindow()->ContentSize.y != height) {
    ui.context().unsettled = true;
    // The range is still the old one, so this tells whether the user was at the end before the
    // column grew. `height` lies past the last position, and the toolkit clamps it.
    const bool at_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    if (scroll == Scroll::FollowEnd && at_end) ImGui::SetScrollY(height);
  }
  ImGui::EndChild();
}

ModalResponse modal(const Ui& ui, float width, const Draw& draw) {
  const Context& context = ui.context();
  // The frame takes its margins from the inside, so contents 400 wide need a box of 440.
  const Rect rect = Rect::around({context.view.size.width / 2, context.view.size.height / 2},
                                 {width + 2 * modal_margin, context.overlay_height});
  const bool dismissed = draw_overlay(ui, {rect, modal_margin, 10, backdrop}, draw);
  return {context.overlay_height, dismissed};
}

void open_popup(const Ui& ui, std::string_view name, Point position) {
  ui.context().popup = {std::string(name), position};
}

void close_popup(const Ui& ui) { ui.context().popup.reset(); }

void popup(const Ui& ui, std::string_view name, float width, const Draw& draw) {
  const Context& context = ui.context();
  if (!context.popup || context.popup->name != name) return;
  const Point wanted = context.popup->position;
  const float height = context.overlay_height;
  // A popup that would cross the right or bottom edge moves back: 200 wide, wanted at 700 in a
  // view of 800, it lands at 600.
  const Rect rect{std::min(wanted.x, context.view.size.width - width),
                  std::min(wanted.y, context.view.size.height - height), width, height};
  if (draw_overlay(ui, {rect, popup_margin, 8}, draw)) close_popup(ui);
}

}  // namespace tavrin::gui

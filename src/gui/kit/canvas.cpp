/*
 * Runs the user interface on Dear ImGui and draws it into a bitmap. Input calls leave their news
 * in ImGui's state or in `context_`, `update` then runs frames until things have settled, and
 * `render` rasterises the last frame if it differs from the one rendered before. `render` needs a
 * finished frame, so `update` must have run first. `context_` is what the canvas shares with the
 * contents it draws: the focus, the fonts, the pressed key and the requests to the window.
 */
#include "gui/kit/canvas.h"

#include <array>
#include <span>

#include "gui/kit/rasteriser.h"
#include "gui/kit/toolkit.h"

namespace tavrin::gui {
namespace {

// One frame takes the input, one draws what it changed, and one finds the pointer in that.
constexpr int frames_after_input = 3;
// Bounds `update`, so that contents which keep changing cannot hold up its caller.
constexpr int most_frames_per_update = 8;

/// The keys that the toolkit's text field needs. Tab and Escape are ours alone.
constexpr std::array<std::pair<ImGuiKey, Key>, 14> editing_keys{{
    {ImGuiKey_Enter, Key::Enter},
    {ImGuiKey_LeftArrow, Key::Left},
    {ImGuiKey_RightArrow, Key::Right},
    {ImGuiKey_Home, Key::Home},
    {ImGuiKey_End, Key::End},
    {ImGuiKey_Backspace, Key::Backspace},
    {ImGuiKey_Delete, Key::Delete},
    {ImGuiKey_Insert, Key::Insert},
    {ImGuiKey_A, Key::A},
    {ImGuiKey_C, Key::C},
    {ImGuiKey_V, Key::V},
    {ImGuiKey_X, Key::X},
    {ImGuiKey_Y, Key::Y},
    {ImGuiKey_Z, Key::Z},
}};

void apply_style(const View& view) {
  const Palette& palette = palette_of(view.look);
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowPadding = style.ItemSpacing = {0, 0};
  style.WindowMinSize = {1, 1};
  style.WindowBorderSize = 0;
  style.ScrollbarSize = std::round(10 * view.scale);
  style.CircleTessellationMaxError = 0.05F;
  const auto set = [&](ImGuiCol role, Colour colour) {
    style.Colors[role] = ImColor(packed(colour));
  };
  set(ImGuiCol_Text, palette.text);
  set(ImGuiCol_TextDisabled, palette.weak_text);
  set(ImGuiCol_TextSelectedBg, palette.selection);
  set(ImGuiCol_FrameBg, transparent);
  set(ImGuiCol_NavHighlight, transparent);
  set(ImGuiCol_ScrollbarBg, transparent);
  set(ImGuiCol_ScrollbarGrab, palette.weak_text.faded(0.4F));
  set(ImGuiCol_ScrollbarGrabHovered, palette.weak_text.faded(0.7F));
  set(ImGuiCol_ScrollbarGrabActive, palette.weak_text);
}

void pass_key_on(const std::optional<KeyPress>& press) {
  ImGuiIO& io = ImGui::GetIO();
  // Releasing the keys in between lets ImGui see each press as new; otherwise the same key pressed
  // twice would look like one held down.
  std::ranges::fill(io.KeysDown, false);
  io.KeyCtrl = press && press->control;
  io.KeyShift = press && press->shift;
  if (press) io.KeysDown[std::to_underlying(press->key)] = true;
}

unsigned digest_of(const ImDrawData& frame, Look look) {
  // The look is the seed because the background depends on it and is not part of the draw lists.
  // Each hash seeds the next, so the order of the lists counts as well.
  unsigned digest = ImHashData(&frame.DisplaySize, sizeof(ImVec2), std::to_underlying(look));
  for (const ImDrawList* list : std::span(frame.CmdLists, frame.CmdListsCount)) {
    digest = ImHashData(list->VtxBuffer.Data, list->VtxBuffer.size_in_bytes(), digest);
    digest = ImHashData(list->CmdBuffer.Data, list->CmdBuffer.size_in_bytes(), digest);
  }
  return digest;
}

}  // namespace

Canvas::Canvas(View view, Clipboard clipboard)
    : toolkit_(ImGui::CreateContext()), context_{.view = view, .clipboard = std::move(clipboard)} {
  ImGuiIO& io = ImGui::GetIO();
  // Without a file name ImGui neither loads nor saves window positions.
  io.IniFilename = nullptr;
  // Lets one draw list grow beyond the reach of 16-bit indices; in return, the rasteriser has to
  // add each command's vertex offset.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  for (const auto& [theirs, ours] : editing_keys) io.KeyMap[theirs] = std::to_underlying(ours);
  // The callbacks are plain function pointers and cannot capture, so they find the canvas through
  // this pointer. The canvas must therefore stay at its address.
  io.ClipboardUserData = this;
  io.GetClipboardTextFn = [](void* self) {
    Canvas& canvas = *static_cast<Canvas*>(self);
    // ImGui reads the text after this call has returned, so the string is kept in the canvas.
    canvas.pasted_ = canvas.context_.clipboard.read();
    return canvas.pasted_.c_str();
  };
  io.SetClipboardTextFn = [](void* self, const char* text) {
    static_cast<Canvas*>(self)->context_.clipboard.write(text);
  };
}

Canvas::~Canvas() { ImGui::DestroyContext(toolkit_); }

void Canvas::observe_text(std::function<void(std::string_view, Rect)> observer) {
  context_.on_text = std::move(observer);
}

void Canvas::move_pointer(std::optional<Point> position) {
  // ImGui takes -FLT_MAX to mean that there is no pointer, so nothing stays hovered.
  toolkit_->IO.MousePos =
      position ? physical(*position, context_.view.scale) : ImVec2(-FLT_MAX, -FLT_MAX);
}

void Canvas::set_button(MouseButton button, bool down) {
  toolkit_->IO.MouseDown[std::to_underlying(button)] = down;
  if (down) context_.focus.give_to(0);
  frames_owed_ = frames_after_input;
}

void Canvas::scroll(float lines) {
  // ImGui clears the wheel at the end of a frame, so turns that arrive before then add up.
  toolkit_->IO.MouseWheel += lines;
  frames_owed_ = frames_after_input;
}

void Canvas::press_key(KeyPress press) {
  if (press.key == Key::Tab) context_.focus.step(press.shift);
  // There is room for one press only, so `update` has to run before the next is passed in.
  context_.key = press;
  frames_owed_ = frames_after_input;
}

void Canvas::type(const std::string& text) {
  toolkit_->IO.AddInputCharactersUTF8(text.c_str());
  frames_owed_ = frames_after_input;
}

FrameRequests Canvas::update(Duration time, const Draw& draw) {
  // After a key press 3 frames are owed, so the loop ends after the third at the earliest; with
  // nothing owed it still runs one. Unsettled contents or incomplete fonts add further frames up
  // to the limit.
  for (int frame = 0; frame < most_frames_per_update; ++frame) {
    run_frame(time, draw);
    frames_owed_ = std::max(frames_owed_ - 1, 0);
    if (frames_owed_ == 0 && !context_.unsettled && !context_.fonts.incomplete()) break;
  }
  return context_.requests;
}

void Canvas::run_frame(Duration time, const Draw& draw) {
  const View view = context_.view;
  const std::chrono::duration<float> elapsed = time - std::exchange(context_.time, time);
  // ImGui needs a step above zero. The frames of one `update` share the same `time`, so from the
  // second on the difference is 0 and the floor applies.
  toolkit_->IO.DeltaTime = std::max(elapsed.count(), 1e-4F);
  toolkit_->IO.DisplaySize = snapped(Point{view.size.width, view.size.height}, view.scale);
  pass_key_on(context_.key);
  apply_style(view);
  // Has to come before `NewFrame`, because ImGui needs its fonts ready when a frame begins.
  context_.fonts.install(view.scale);
  context_.focus.begin_frame();
  // Each frame states its requests anew, but a request to close is carried over: the click behind
  // it is gone in the next frame, which would otherwise drop it.
  context_.requests = {.close = context_.requests.close};
  context_.unsettled = false;

  ImGui::NewFrame();
  in_layer("window", ImGuiWindowFlags_NoBringToFrontOnFocus, [&] {
    Ui ui(context_, {0, 0, view.size.width, view.size.height});
    draw(ui);
  });
  ImGui::Render();
  // Further frames of the same `update` must not act on the press again.
  context_.key.reset();
}

bool Canvas::render() {
  const ImDrawData& frame = *ImGui::GetDrawData();
  const unsigned digest = digest_of(frame, context_.view.look);
  // Equal digests count as equal frames: `pixels_` is left as it is, and false says so.
  if (std::exchange(rendered_digest_, digest) == digest) return false;
  pixels_ = Bitmap(static_cast<int>(frame.DisplaySize.x), static_cast<int>(frame.DisplaySize.y),
                   palette_of(context_.view.look).background);
  rasterise(frame, pixels_);
  return true;
}

}  // namespace tavrin::gui

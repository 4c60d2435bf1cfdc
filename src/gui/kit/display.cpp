/*
 * Connects SDL to the kit: it starts and ends the video system, turns events into calls on a
 * canvas, and supplies cursors, the clipboard and the scale. `wait_for_event` fetches an event and
 * `pass_input_on` translates it, telling whether the canvas must be updated before it gets more.
 * Wakers share `WakeState` with the display and may outlive it; its mutex guards the flag that
 * keeps wake-ups from piling up.
 */
#include "gui/kit/display.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"

namespace tavrin::gui {
namespace {

constexpr std::array<std::pair<SDL_Keycode, Key>, 20> keys{{
    {SDLK_TAB, Key::Tab},       {SDLK_RETURN, Key::Enter},  {SDLK_KP_ENTER, Key::Enter},
    {SDLK_ESCAPE, Key::Escape}, {SDLK_SPACE, Key::Space},   {SDLK_LEFT, Key::Left},
    {SDLK_RIGHT, Key::Right},   {SDLK_UP, Key::Up},         {SDLK_DOWN, Key::Down},
    {SDLK_HOME, Key::Home},     {SDLK_END, Key::End},       {SDLK_BACKSPACE, Key::Backspace},
    {SDLK_DELETE, Key::Delete}, {SDLK_INSERT, Key::Insert}, {SDLK_a, Key::A},
    {SDLK_c, Key::C},           {SDLK_v, Key::V},           {SDLK_x, Key::X},
    {SDLK_y, Key::Y},           {SDLK_z, Key::Z},
}};

// Must run before `SDL_Init`, which picks the video driver.
void set_hints() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Left to itself SDL falls back on a driver that shows nothing.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "windows,x11");
}

/// In a layout without Latin letters, the shortcuts are where an American keyboard has them.
SDL_Keycode shortcut_code(const SDL_Keysym& key) {
  // The scancode is the key's place and `sym` is what the layout makes of it. On a Russian layout
  // the key at C gives 1089, above `SDLK_DELETE` (127), so its distance of 2 from A yields
  // `SDLK_c`. A French layout's letters are Latin and keep their own `sym`.
  const bool is_letter = key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z;
  return is_letter && key.sym > SDLK_DELETE ? SDLK_a + (key.scancode - SDL_SCANCODE_A) : key.sym;
}

bool pass_key_on(const SDL_KeyboardEvent& event, Canvas& canvas) {
  const auto* known =
      std::ranges::find(keys, shortcut_code(event.keysym), &std::pair<SDL_Keycode, Key>::first);
  // False also tells the caller that the canvas got nothing and needs no update.
  if (known == keys.end() || (event.keysym.mod & KMOD_ALT) != 0) return false;
  // Holding Enter must not take both steps of a confirmation.
  if (event.repeat != 0 && (known->second == Key::Enter || known->second == Key::Space))
    return false;
  canvas.press_key({.key = known->second,
                    .control = (event.keysym.mod & KMOD_CTRL) != 0,
                    .shift = (event.keysym.mod & KMOD_SHIFT) != 0});
  return true;
}

void move_pointer(Canvas& canvas, int x, int y) {
  // Events count physical pixels: 300 at scale 1.5 is 200 on the canvas.
  const float scale = canvas.view().scale;
  canvas.move_pointer(Point{static_cast<float>(x) / scale, static_cast<float>(y) / scale});
}

bool pass_button_on(const SDL_MouseButtonEvent& event, Canvas& canvas) {
  if (event.button != SDL_BUTTON_LEFT && event.button != SDL_BUTTON_RIGHT) return false;
  // The press must land where it happened, even if no motion event came before it.
  move_pointer(canvas, event.x, event.y);
  canvas.set_button(event.button == SDL_BUTTON_LEFT ? MouseButton::Primary : MouseButton::Secondary,
                    event.state == SDL_PRESSED);
  return true;
}

}  // namespace

struct Display::WakeState {
  std::mutex mutex;
  bool may_push = true;  ///< Not while a wake-up is queued, nor after SDL has ended.
};

Display::Display() : wake_(std::make_shared<WakeState>()) {
  set_hints();
  // The program has its own `main` rather than SDL's, and SDL wants to be told so before it
  // starts.
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    // Copied first, because the text belongs to SDL. The destructor does not run when a
    // constructor throws, so SDL is ended here.
    const std::string reason = SDL_GetError();
    SDL_Quit();
    throw Error("could not open the display", Error(reason));
  }
}

Display::~Display() {
  // Held until SDL has ended, so no waker can push an event meanwhile; later calls find `may_push`
  // false. The cursor goes first, since as a member it would otherwise be freed after SDL had
  // ended.
  const std::scoped_lock lock(wake_->mutex);
  wake_->may_push = false;
  cursor_image_.reset();
  SDL_Quit();
}

Waker Display::waker() const {
  return [state = wake_] {
    const std::scoped_lock lock(state->mutex);
    SDL_Event event{.type = SDL_USEREVENT};
    // `SDL_PushEvent` returns 1 only if the event was queued. After a failure the flag stays true,
    // and the next call tries again.
    if (state->may_push) state->may_push = SDL_PushEvent(&event) != 1;
  };
}

std::optional<SDL_Event> Display::wait_for_event(Duration limit) {
  SDL_Event event;
  // Rounded up, so that a limit of 300 microseconds waits for 1 millisecond instead of not at all.
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
  if (SDL_WaitEventTimeout(&event, static_cast<int>(milliseconds)) == 0) return std::nullopt;
  // The wake-up has left the queue, so another may be pushed.
  if (event.type == SDL_USEREVENT) {
    const std::scoped_lock lock(wake_->mutex);
    wake_->may_push = true;
  }
  return event;
}

void Display::set_cursor(Cursor cursor) {
  // Indexed by the value of `Cursor`, so the order must match its enumerators.
  constexpr std::array shapes{SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND,
                              SDL_SYSTEM_CURSOR_IBEAM};
  if (std::exchange(cursor_, cursor) == cursor) return;
  decltype(cursor_image_) image(SDL_CreateSystemCursor(shapes.at(std::to_underlying(cursor))));
  SDL_SetCursor(image.get());
  // The old image is freed only here, once the new one has been set.
  cursor_image_ = std::move(image);
}

Clipboard Display::clipboard() {
  return {.read =
              [] {
                const Owned<char, SDL_free> text(SDL_GetClipboardText());
                return std::string(text ? text.get() : "");
              },
          .write = [](const std::string& text) { SDL_SetClipboardText(text.c_str()); }};
}

float Display::scale_of(int screen) {
  float dots_per_inch = 0;
  SDL_GetDisplayDPI(screen, nullptr, &dots_per_inch, nullptr);
  // Rounded to quarters of 96 dots per inch: 120 gives 1.25, and 100 gives 1. A density left at 0
  // is raised to 1.
  return std::clamp(std::round(dots_per_inch / 96 * 4) / 4, 1.0F, 5.0F);
}

bool pass_input_on(const SDL_Event& event, Canvas& canvas) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_LEAVE) canvas.move_pointer(std::nullopt);
      return false;
    case SDL_MOUSEMOTION: move_pointer(canvas, event.motion.x, event.motion.y); return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return pass_button_on(event.button, canvas);
    case SDL_MOUSEWHEEL: canvas.scroll(event.wheel.preciseY); return false;
    case SDL_KEYDOWN: return pass_key_on(event.key, canvas);
    case SDL_TEXTINPUT: canvas.type(event.text.text); return true;
    default: return false;
  }
}

}  // namespace tavrin::gui

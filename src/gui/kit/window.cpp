/*
 * Drives one SDL window from a loop that ticks the contents, draws them unless minimized, and then
 * waits for an event or the next tick. Frames are painted into a canvas in memory and copied to
 * the window's surface. The canvas's view holds scale, look and size; whenever an update leaves it
 * changed, the window is adjusted to match. `closed` ends the loop, whether the user, the contents
 * or the owner set it.
 */
#include "gui/kit/window.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "gui/kit/display.h"
#include "platform/appearance.h"

namespace tavrin::gui {
namespace {

// The longest waits for an event. The shorter one gives moving contents about 30 frames a second.
constexpr Duration idle_tick = 500ms;
constexpr Duration animation_tick = 33ms;

using WindowHandle = Owned<SDL_Window, SDL_DestroyWindow>;

int pixels(float length, float scale) { return static_cast<int>(std::lround(length * scale)); }

// Evaluated on each update, so a change of the system's preference is picked up while the window
// is open.
Look look_of(Theme theme) {
  const bool dark = theme == Theme::System ? platform::system_prefers_dark() : theme == Theme::Dark;
  return dark ? Look::Dark : Look::Light;
}

/// Borrows the pixels, and leaves them as they are.
Owned<SDL_Surface, SDL_FreeSurface> surface_of(const Bitmap& bitmap, SDL_PixelFormatEnum format) {
  return Owned<SDL_Surface, SDL_FreeSurface>(SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<Colour*>(bitmap.pixels.data()), bitmap.width, bitmap.height, 32,
      bitmap.width * static_cast<int>(sizeof(Colour)), format));
}

WindowHandle create_window(const WindowOptions& options) {
  // There is no window yet to ask for its display, so the first display's scale serves until
  // `update` finds the real one.
  const float scale = Display::scale_of(0);
  WindowHandle window(
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       pixels(options.size.width, scale), pixels(options.size.height, scale),
                       SDL_WINDOW_HIDDEN | (options.always_on_top ? SDL_WINDOW_ALWAYS_ON_TOP : 0)));
  if (!window) throw Error("could not create the window", Error(SDL_GetError()));
  const Bitmap icon = resized(decode_picture(Picture::AppIcon), 64, 64);
  // SDL keeps its own copy of the icon, so both the surface and the bitmap may go afterwards.
  SDL_SetWindowIcon(window.get(), surface_of(icon, SDL_PIXELFORMAT_RGBA32).get());
  return window;
}

}  // namespace

class Window::Native {
 public:
  explicit Native(const WindowOptions& options)
      : window(create_window(options)),
        options_(options),
        canvas_({.size = options.size}, Display::clipboard()) {}

  void run(WindowContents& contents) {
    appear(contents);
    while (!closed) {
      contents.tick();
      const bool animated = !has_flag(SDL_WINDOW_MINIMIZED) && draw(contents);
      auto event = display.wait_for_event(animated ? animation_tick : idle_tick);
      // Drains the events that are already waiting before the next frame is drawn.
      for (; event && !closed; event = display.wait_for_event(0s)) handle(*event, contents);
    }
  }

  void show() {
    // While minimizing is still under way, the calls below may have no effect. This notes that
    // `handle` must repeat them once the window is minimized.
    if (transition_ != Transition::None) transition_ = Transition::MinimizingThenShowing;
    SDL_RestoreWindow(window.get());
    SDL_ShowWindow(window.get());
    SDL_RaiseWindow(window.get());
  }

  void minimize() {
    SDL_MinimizeWindow(window.get());
    // If the flag is set at once, there is nothing to wait for. Otherwise the minimized event ends
    // the transition.
    transition_ = has_flag(SDL_WINDOW_MINIMIZED) ? Transition::None : Transition::Minimizing;
  }

  bool has_flag(SDL_WindowFlags flag) const {
    return (SDL_GetWindowFlags(window.get()) & flag) != 0;
  }

  // Declared before the window, and so constructed before it and destroyed after it.
  Display display;
  WindowHandle window;
  bool closed = false;

 private:
  /// On X11 minimizing takes a while, and until it is over SDL sees nothing to restore.
  enum class Transition { None, Minimizing, MinimizingThenShowing };

  void appear(WindowContents& contents) {
    // Settles size and look while the window is still hidden, so that it does not visibly jump.
    update(contents);
    // Windows puts a hidden window straight on the taskbar; X11 minimizes only one that is shown.
    if (options_.start_minimized) SDL_MinimizeWindow(window.get());
    if (has_flag(SDL_WINDOW_MINIMIZED)) return;
    SDL_ShowWindow(window.get());
    if (options_.start_minimized) minimize();
  }

  void handle(const SDL_Event& event, WindowContents& contents) {
    // Updates for each such event rather than once for the batch, so that a press and a release
    // that arrive together are still seen one after the other.
    if (pass_input_on(event, canvas_)) update(contents);
    if (event.type == SDL_QUIT) closed = true;
    if (event.type != SDL_WINDOWEVENT) return;
    // Forces a copy to the screen even if the canvas has not changed, for instance after the
    // window was uncovered.
    damaged_ = true;
    if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed = contents.may_close();
    if (event.window.event == SDL_WINDOWEVENT_MINIMIZED &&
        std::exchange(transition_, Transition::None) == Transition::MinimizingThenShowing) {
      show();
    }
  }

  /// True if the contents are moving.
  bool draw(WindowContents& contents) {
    const bool animated = update(contents);
    // `render` stands first so that it runs even when damage alone would call for `present`.
    if (canvas_.render() || damaged_) present();
    return animated;
  }

  bool update(WindowContents& contents) {
    View& view = canvas_.view();
    // Asked each time, because the window may have been moved to a display with another scale.
    view.scale = Display::scale_of(SDL_GetWindowDisplayIndex(window.get()));
    view.look = look_of(options_.theme);
    const FrameRequests requests = canvas_.update(std::chrono::steady_clock::now() - opened_,
                                                  [&](Ui& ui) { contents.draw(ui); });
    closed |= requests.close;
    display.set_cursor(requests.cursor);
    // `view` refers to the canvas's own, so this compares what the update left there with what the
    // window last received.
    if (std::exchange(applied_, view) != view) apply(view);
    return requests.animation;
  }

  void apply(const View& view) {
    SDL_SetWindowSize(window.get(), pixels(view.size.width, view.scale),
                      pixels(view.size.height, view.scale));
    platform::set_dark_title_bars(view.look == Look::Dark);
  }

  void present() {
    damaged_ = false;
    // Fetched for each frame, since SDL invalidates the surface when the window's size changes.
    SDL_Surface* screen = SDL_GetWindowSurface(window.get());
    if (!screen) return;
    // The format ignores alpha, so the pixels are copied without blending.
    SDL_BlitSurface(surface_of(canvas_.pixels(), SDL_PIXELFORMAT_XBGR8888).get(), nullptr, screen,
                    nullptr);
    SDL_UpdateWindowSurface(window.get());
  }

  WindowOptions options_;
  Canvas canvas_;
  View applied_;
  Instant opened_ = std::chrono::steady_clock::now();
  Transition transition_ = Transition::None;
  bool damaged_ = true;
};

Window::Window(const WindowOptions& options) : native_(std::make_unique<Native>(options)) {}
// Defined here, where `Native` is complete, as `unique_ptr` needs in order to delete it.
Window::~Window() = default;

void Window::run(WindowContents& contents) { native_->run(contents); }
Waker Window::waker() const { return native_->display.waker(); }
bool Window::has_focus() const { return native_->has_flag(SDL_WINDOW_INPUT_FOCUS); }
void Window::show() { native_->show(); }
void Window::minimize() { native_->minimize(); }
// Only sets the flag: the loop ends at its next check, and `may_close` is not asked.
void Window::close() { native_->closed = true; }

}  // namespace tavrin::gui

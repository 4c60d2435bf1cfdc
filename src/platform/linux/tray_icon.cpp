/*
 * Keeps an icon in an X11 panel's tray over a connection of its own. The constructor creates the
 * window, asks the panel to take it in and starts a thread, which handles the X events, repaints
 * and runs the callbacks. While it runs, only that thread uses the connection: `update` just swaps
 * the image and tooltip under a mutex and wakes the thread through an eventfd. Events reach an
 * open menu first, then the icon's own handling.
 */
#include "platform/tray_icon.h"

#include <array>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>

#include "base/scope.h"
#include "platform/handle.h"
#include "platform/linux/tray_menu.h"
#include "platform/os_error.h"
#include "platform/thread_name.h"

namespace tavrin::platform {
namespace {

constexpr int icon_side = 24;
constexpr long request_dock = 0;

using Connection = Owned<Display, XCloseDisplay>;

Connection connect() {
  Connection display(XOpenDisplay(nullptr));
  if (!display) throw IoError(IoErrorKind::Other, "could not open the display");
  return display;
}

Atom atom(Display* display, const std::string& name) {
  return XInternAtom(display, name.c_str(), False);
}

Window create_icon_window(Display* display) {
  XSetWindowAttributes attributes{
      .background_pixmap = ParentRelative,
      .event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask};
  const Window window =
      XCreateWindow(display, XDefaultRootWindow(display), 0, 0, icon_side, icon_side, 0,
                    CopyFromParent, InputOutput, nullptr, CWBackPixmap | CWEventMask, &attributes);
  XSizeHints size{.flags = PMinSize, .min_width = icon_side, .min_height = icon_side};
  XSetWMNormalHints(display, window, &size);
  // Xlib takes items of format 32 as longs, even where a long has 64 bits. The mapped flag leaves
  // it to the panel to map the window.
  const std::array<long, 2> version_and_mapped{0, 1};
  const Atom embedding = atom(display, "_XEMBED_INFO");
  XChangeProperty(display, window, embedding, embedding, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(version_and_mapped.data()), 2);
  return window;
}

XRenderColor premultiplied(std::uint32_t pixel) {
  const auto share = [&](std::uint32_t channel) {
    // Multiplying by 0x101 widens a byte to 16 bits. For 0x80FF0000, red is 0xFF * 0x80 * 0x101 /
    // 0xFF = 0x8080, and so is alpha.
    return static_cast<unsigned short>((channel & 0xFF) * (pixel >> 24) * 0x101 / 0xFF);
  };
  return {share(pixel >> 16), share(pixel >> 8), share(pixel), share(0xFF)};
}

/// Centred, over the panel that shows through.
void paint(Display* display, Window window, const TrayImage& image) {
  XWindowAttributes shape{};
  XGetWindowAttributes(display, window, &shape);
  // The background is the parent's, so this brings the panel's pixels back; otherwise translucent
  // pixels would pile up over the last picture.
  XClearWindow(display, window);
  const Picture target = XRenderCreatePicture(
      display, window, XRenderFindVisualFormat(display, shape.visual), 0, nullptr);
  const ScopeExit release([&] { XRenderFreePicture(display, target); });
  // `pixels` must hold width * height values, row by row. In a 16 by 16 image on a 24 by 24
  // window, pixel 17 lands at (5, 5).
  for (int i = 0; i < image.width * image.height; ++i) {
    const XRenderColor colour = premultiplied(image.pixels[i]);
    XRenderFillRectangle(display, PictOpOver, target, &colour,
                         (shape.width - image.width) / 2 + i % image.width,
                         (shape.height - image.height) / 2 + i / image.width, 1, 1);
  }
}

}  // namespace

/// An XEmbed icon. Its tooltip is its window's name, which a panel may show.
class TrayIcon::Native {
 public:
  explicit Native(TrayOptions options) : options_(std::move(options)) {
    // A panel that starts later announces itself on the root window.
    XSelectInput(display(), XDefaultRootWindow(display()), StructureNotifyMask);
    show();
    dock();
    thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
  }

  ~Native() {
    // The stop is requested before the wake-up, so the thread finds it once `poll` returns.
    // Destroying `thread_` then joins it.
    thread_.request_stop();
    eventfd_write(wake_.get(), 1);
  }

  void update(TrayImage image, std::string tooltip) {
    const std::scoped_lock lock(look_mutex_);
    options_.image = std::move(image);
    options_.tooltip = std::move(tooltip);
    eventfd_write(wake_.get(), 1);
  }

 private:
  Display* display() const { return connection_.get(); }

  void run(const std::stop_token& stop) {
    name_this_thread("tavrin-tray");
    std::array<pollfd, 2> sources{
        {{XConnectionNumber(display()), POLLIN, 0}, {wake_.get(), POLLIN, 0}}};
    while (!stop.stop_requested()) {
      // Xlib may already hold events in its own queue, where `poll` cannot see them, so that is
      // emptied first. `XPending` also flushes buffered requests.
      for (XEvent event; XPending(display()) > 0;) {
        XNextEvent(display(), &event);
        handle(event);
      }
      poll(sources.data(), sources.size(), -1);
      // Reading resets the counter, so several updates may share one repaint. When only X woke the
      // thread, the read fails at once.
      if (eventfd_t count = 0; eventfd_read(wake_.get(), &count) == 0) show();
    }
  }

  void handle(const XEvent& event) {
    if (menu_ && !menu_->handle(event)) menu_.reset();
    // The announcement of a new panel comes through the root window, so it must be caught before
    // the filter below.
    if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[1]) == panel_) dock();
    if (event.xany.window != window_) return;
    if (event.type == Expose || event.type == ConfigureNotify) show();
    if (event.type == ButtonPress && event.xbutton.button == Button1) options_.on_press();
    // The menu had its turn above, so it never sees the release that opens it, which would close
    // it again.
    if (event.type == ButtonRelease && event.xbutton.button == Button3) {
      menu_.emplace(display(), options_.menu, event.xbutton.x_root, event.xbutton.y_root);
    }
    // When the panel dies, the server hands its icons to the root window.
    if (event.type == ReparentNotify && event.xreparent.parent == XDefaultRootWindow(display())) {
      XWithdrawWindow(display(), window_, XDefaultScreen(display()));
    }
  }

  void dock() {
    // Sending to a panel that has just gone would be a fatal error.
    XGrabServer(display());
    if (const Window owner = XGetSelectionOwner(display(), panel_); owner != None) {
      XEvent request{
          .xclient = {.type = ClientMessage,
                      .window = owner,
                      .message_type = atom(display(), "_NET_SYSTEM_TRAY_OPCODE"),
                      .format = 32,
                      .data = {.l = {CurrentTime, request_dock, static_cast<long>(window_)}}}};
      XSendEvent(display(), owner, False, NoEventMask, &request);
    }
    XUngrabServer(display());
    XFlush(display());
  }

  void show() {
    const std::scoped_lock lock(look_mutex_);
    XChangeProperty(display(), window_, atom(display(), "_NET_WM_NAME"),
                    atom(display(), "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(options_.tooltip.data()),
                    static_cast<int>(options_.tooltip.size()));
    paint(display(), window_, options_.image);
  }

  std::mutex look_mutex_;
  TrayOptions options_;
  // The order of the members matters: the window needs the connection, and the thread, declared
  // last, is joined before anything it uses is destroyed.
  Connection connection_ = connect();
  Window window_ = create_icon_window(display());
  Atom panel_ = atom(display(), fmt::format("_NET_SYSTEM_TRAY_S{}", XDefaultScreen(display())));
  Handle wake_ = Handle::checked(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  std::optional<TrayMenu> menu_;
  std::jthread thread_;
};

TrayIcon::TrayIcon(TrayOptions options) : native_(std::make_unique<Native>(std::move(options))) {}
TrayIcon::~TrayIcon() = default;

void TrayIcon::update(TrayImage image, std::string tooltip) {
  native_->update(std::move(image), std::move(tooltip));
}

}  // namespace tavrin::platform

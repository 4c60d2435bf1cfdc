#include "gui/menubar/menubar.h"

#include "config/autostart.h"
#include "gui/menubar/desktop_host.h"
#include "gui/menubar/panels/tray_window.h"
#include "gui/menubar/tray_look.h"
#include "platform/stop_request.h"
#include "platform/tray_icon.h"
#include "platform/tray_instance.h"

namespace tavrin::gui {
namespace {

platform::TrayImage tray_image(TrayIconVariant variant) {
  const Bitmap icon = render_tray_icon(variant);
  platform::TrayImage image{.width = icon.width, .height = icon.height};
  for (const auto [red, green, blue, alpha] : icon.pixels) {
    image.pixels.push_back(std::uint32_t{alpha} << 24 | red << 16 | green << 8 | blue);
  }
  return image;
}

std::vector<platform::TrayMenuItem> tray_menu(const DesktopHost& host) {
  const auto forward = [&](MenuAction action) {
    return host.sender_of([action](Controller& controller) { controller.on_menu(action); });
  };
  return {
      {.label = "Export Logs…", .on_click = forward(MenuAction::ExportLogs)},
      {},
      {.label = "Start at login",
       .on_click = forward(MenuAction::ToggleStartAtLogin),
       .is_checked = config::autostart_enabled},
      {.label = "Quit Vorandel Connector", .on_click = forward(MenuAction::QuitRequested)},
  };
}

/// As the user quits: the children are asked to stop, and given their grace.
std::function<void()> quit(const DesktopHost& host) {
  return host.sender_of([](Controller& controller) { controller.perform({WindowAction::Quit}); });
}

platform::TrayIcon create_tray_icon(const DesktopHost& host, const TrayLook& look) try {
  return platform::TrayIcon({.image = tray_image(look.variant),
                             .tooltip = look.tooltip,
                             .menu = tray_menu(host),
                             .on_press = host.sender_of(&Controller::on_icon_pressed),
                             .on_session_end = quit(host),
                             .on_close = quit(host)});
} catch (const IoError& error) {
  throw Error(fmt::format("build tray: {}", error));
}

/// A stop request quits the tray, such as on Linux the SIGTERM of a `kill`, of `systemctl --user
/// stop` or of the desktop session's end, and the hang-up that may follow it: dying of it would
/// kill the children mid-step, a rotated token's store included.
void quit_when_asked(const DesktopHost& host) {
  try {
    platform::hear_stop_requests(quit(host));
  } catch (const IoError&) {
    // Then a request ends the tray at once, and the children with it.
  }
}

class MenubarApp final : public WindowContents {
 public:
  MenubarApp(Window& window, Theme theme, bool at_login)
      : window_(window), host_(window, theme), controller_(host_, at_login) {
    quit_when_asked(host_);
  }

  /// The children stop before the icon goes, for the session's end may come while they finish,
  /// and only the icon's window hears it then.
  ~MenubarApp() override { host_.shut_down(); }

  void tick() override {
    controller_.tick();
    host_.deliver_events(controller_);
    controller_.on_focus(window_.has_focus());
    update_tray();
  }

  void draw(Ui& ui) override {
    if (const auto action = tray_window_ui(ui, controller_.model())) controller_.perform(*action);
  }

  bool may_close() override {
    controller_.on_close_request();
    return false;
  }

 private:
  void update_tray() {
    const auto look = tray_look(controller_.model());
    if (!look || look == look_) return;
    look_ = *look;
    icon_.update(tray_image(look_.variant), look_.tooltip);
  }

  Window& window_;
  DesktopHost host_;
  Controller controller_;
  TrayLook look_;
  platform::TrayIcon icon_ = create_tray_icon(host_, look_);
};

}  // namespace

void run_menubar(Theme theme, bool at_login) {
  // Two trays would fight over the ports of their services.
  if (!platform::claim_session_tray(!at_login)) return;
  Window window(
      {.title = std::string(product_name),
       .size = tray_window_size,
       .theme = theme,
       .start_minimized = at_login || enrollment::detect_enrollment() == Enrollment::None});
  MenubarApp app(window, theme, at_login);
  config::refresh_login_item();
  window.run(app);
}

}  // namespace tavrin::gui

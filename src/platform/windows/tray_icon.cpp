#include "platform/tray_icon.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "base/scope.h"
#include "platform/thread_name.h"
#include "platform/windows/tray_window.h"
#include "platform/windows/win32.h"

// After windows.h, which it needs.
#include <shellapi.h>

namespace tavrin::platform {
namespace {

constexpr UINT icon_message = WM_APP;
constexpr UINT update_message = WM_APP + 1;
/// The icon's own end. WM_CLOSE comes from others, such as `taskkill`.
constexpr UINT end_message = WM_APP + 2;

using Icon = Owned<HICON__, DestroyIcon>;

/// How much of source pixel `source` the span of result pixel `target` covers, on one axis.
double overlap(int target, int source, int from, int side) {
  const double scale = static_cast<double>(from) / side;
  return std::max(0.0, std::min(target + 1.0, (source + 1.0) / scale) -
                           std::max(static_cast<double>(target), source / scale));
}

/// Each pixel of `side` × `side` mixes the source pixels under it by the area that each covers,
/// weighting colours by alpha.
std::vector<std::uint32_t> resample(const std::vector<std::uint32_t>& source, int from, int side) {
  std::vector<std::uint32_t> result(side * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      std::array<double, 4> sum{};  // alpha, and each colour times alpha
      double area = 0;
      for (int sy = y * from / side; sy <= std::min(from - 1, (y + 1) * from / side); ++sy) {
        for (int sx = x * from / side; sx <= std::min(from - 1, (x + 1) * from / side); ++sx) {
          const double weight = overlap(x, sx, from, side) * overlap(y, sy, from, side);
          const std::uint32_t pixel = source[sy * from + sx];
          const double alpha = weight * (pixel >> 24);
          area += weight;
          sum[0] += alpha;
          for (int channel = 1; channel < 4; ++channel) {
            sum[channel] += alpha * (pixel >> (24 - 8 * channel) & 0xff);
          }
        }
      }
      std::uint32_t pixel = static_cast<std::uint32_t>(std::lround(sum[0] / area)) << 24;
      for (int channel = 1; channel < 4 && sum[0] > 0; ++channel) {
        pixel |= static_cast<std::uint32_t>(std::lround(sum[channel] / sum[0]))
                 << (24 - 8 * channel);
      }
      result[y * side + x] = pixel;
    }
  }
  return result;
}

/// On a square of the size that the scale of the taskbar's monitor asks for, since the shell
/// would stretch anything else to that.
Icon make_icon(const TrayImage& image, UINT dpi) {
  const int from = std::max(image.width, image.height);
  std::vector<std::uint32_t> centred(from * from);
  for (int y = 0; y < image.height; ++y) {
    std::copy_n(&image.pixels[y * image.width], image.width,
                &centred[(y + (from - image.height) / 2) * from + (from - image.width) / 2]);
  }
  const int wanted = GetSystemMetricsForDpi(SM_CXSMICON, dpi);
  const int side = wanted > 0 ? wanted : from;
  const std::vector<std::uint32_t> square =
      side == from ? std::move(centred) : resample(centred, from, side);
  const std::vector<std::uint32_t> no_mask(square.size());
  const Owned<HBITMAP__, DeleteObject> colour(CreateBitmap(side, side, 1, 32, square.data()));
  const Owned<HBITMAP__, DeleteObject> mask(CreateBitmap(side, side, 1, 1, no_mask.data()));
  ICONINFO parts{.fIcon = TRUE, .hbmMask = mask.get(), .hbmColor = colour.get()};
  return Icon(CreateIconIndirect(&parts));
}

void run_menu(HWND owner, const std::vector<TrayMenuItem>& items) {
  const Owned<HMENU__, DestroyMenu> menu(CreatePopupMenu());
  UINT_PTR number = 0;
  for (const TrayMenuItem& item : items) {
    const UINT kind = item.label.empty() ? MF_SEPARATOR : MF_STRING;
    const UINT mark = item.is_checked && item.is_checked() ? MF_CHECKED : MF_UNCHECKED;
    AppendMenuW(menu.get(), kind | mark, ++number, to_wide(item.label).c_str());
  }
  POINT pointer{};
  GetCursorPos(&pointer);
  // Without these two calls around it, a click beside the menu does not close it.
  SetForegroundWindow(owner);
  const int chosen = TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                    pointer.x, pointer.y, 0, owner, nullptr);
  PostMessageW(owner, WM_NULL, 0, 0);
  if (chosen > 0) items.at(chosen - 1).on_click();
}

}  // namespace

class TrayIcon::Native {
 public:
  explicit Native(TrayOptions options) : options_(std::move(options)) {
    std::promise<void> created;
    std::future<void> outcome = created.get_future();
    thread_ = std::jthread(&Native::run, this, std::move(created));
    outcome.get();
  }

  ~Native() {
    // Its thread is held in the session's end until the process exits.
    if (session_ending_) {
      thread_.detach();
    } else {
      PostMessageW(window_, end_message, 0, 0);
    }
  }

  void update(TrayImage image, std::string tooltip) {
    const std::scoped_lock lock(look_mutex_);
    options_.image = std::move(image);
    options_.tooltip = std::move(tooltip);
    PostMessageW(window_, update_message, 0, 0);
  }

 private:
  void run(std::promise<void> created) {
    name_this_thread("tavrin-tray");
    const WNDCLASSW kind{.lpfnWndProc = receive,
                         .hInstance = GetModuleHandleW(nullptr),
                         .lpszClassName = tray_window_class};
    RegisterClassW(&kind);
    // Never shown, but not message-only: such a window would miss the taskbar's broadcast.
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kind.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, kind.hInstance, nullptr);
    if (!window_) return created.set_exception(std::make_exception_ptr(last_os_error()));
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // An elevated tray would hear neither from the taskbar nor from a second start otherwise.
    ChangeWindowMessageFilterEx(window_, taskbar_created_, MSGFLT_ALLOW, nullptr);
    ChangeWindowMessageFilterEx(window_, show_request_, MSGFLT_ALLOW, nullptr);
    created.set_value();

    show();
    for (MSG message; GetMessageW(&message, nullptr, 0, 0) > 0;) DispatchMessageW(&message);
    NOTIFYICONDATAW entry{.cbSize = sizeof entry, .hWnd = window_};
    Shell_NotifyIconW(NIM_DELETE, &entry);
    DestroyWindow(window_);
  }

  static LRESULT CALLBACK receive(HWND window, UINT message, WPARAM word, LPARAM detail) noexcept {
    // The window's own slot, where the pointer was put as the window was made.
    auto* self = reinterpret_cast<Native*>(  // NOLINT(performance-no-int-to-ptr)
        GetWindowLongPtrW(window, GWLP_USERDATA));
    return self && self->handle(message, word, detail)
               ? 0
               : DefWindowProcW(window, message, word, detail);
  }

  /// The system may end the process as soon as this returns, so it returns only with the process:
  /// meanwhile the tray quits as the user would have it quit, asking its children to stop.
  [[noreturn]] void end_session() {
    session_ending_ = true;
    options_.on_session_end();
    Sleep(INFINITE);
    std::abort();
  }

  /// WM_QUERYENDSESSION is left to the default, which lets the session end: nothing waits on the
  /// user, and if another program holds the end back, the tray goes on as it was.
  bool handle(UINT message, WPARAM word, LPARAM detail) {
    if (message == WM_ENDSESSION && word && options_.on_session_end) {
      end_session();
    } else if (message == icon_message) {
      if (detail == WM_LBUTTONDOWN) options_.on_press();
      if (detail == WM_RBUTTONUP) run_menu(window_, options_.menu);
    } else if (message == show_request_) {
      options_.on_press();
    } else if (message == update_message || message == taskbar_created_ ||
               message == WM_DPICHANGED || message == WM_DISPLAYCHANGE) {
      show();
    } else if (message == WM_CLOSE) {
      // Kept, unlike the default, so that the session's end still reaches the tray as it quits.
      if (options_.on_close) options_.on_close();
    } else if (message == end_message) {
      EndMenu();
      PostQuitMessage(0);
    } else {
      return false;
    }
    return true;
  }

  void show() {
    NOTIFYICONDATAW entry{.cbSize = sizeof entry,
                          .hWnd = window_,
                          .uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP,
                          .uCallbackMessage = icon_message};
    {
      const std::scoped_lock lock(look_mutex_);
      icon_ = make_icon(options_.image, GetDpiForWindow(window_));
      to_wide(options_.tooltip).copy(entry.szTip, std::size(entry.szTip) - 1);
    }
    entry.hIcon = icon_.get();
    if (!Shell_NotifyIconW(NIM_MODIFY, &entry)) Shell_NotifyIconW(NIM_ADD, &entry);
  }

  const UINT taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  const UINT show_request_ = RegisterWindowMessageW(tray_show_message);
  std::mutex look_mutex_;
  TrayOptions options_;
  HWND window_ = nullptr;
  std::atomic<bool> session_ending_ = false;
  Icon icon_;
  std::jthread thread_;
};

TrayIcon::TrayIcon(TrayOptions options) : native_(std::make_unique<Native>(std::move(options))) {}
TrayIcon::~TrayIcon() = default;

void TrayIcon::update(TrayImage image, std::string tooltip) {
  native_->update(std::move(image), std::move(tooltip));
}

}  // namespace tavrin::platform

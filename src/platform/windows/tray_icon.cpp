#include "platform/tray_icon.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

#include "base/scope.h"
#include "platform/windows/win32.h"

// After windows.h, which it needs.
#include <shellapi.h>

namespace tavrin::platform {
namespace {

constexpr UINT icon_message = WM_APP;
constexpr UINT update_message = WM_APP + 1;

using Icon = Owned<HICON__, DestroyIcon>;

/// On a square, since the shell would stretch anything else to one.
Icon make_icon(const TrayImage& image) {
  const int side = std::max(image.width, image.height);
  std::vector<std::uint32_t> square(side * side);
  for (int y = 0; y < image.height; ++y) {
    std::copy_n(&image.pixels[y * image.width], image.width,
                &square[(y + (side - image.height) / 2) * side + (side - image.width) / 2]);
  }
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

  ~Native() { PostMessageW(window_, WM_CLOSE, 0, 0); }

  void update(TrayImage image, std::string tooltip) {
    const std::scoped_lock lock(look_mutex_);
    options_.image = std::move(image);
    options_.tooltip = std::move(tooltip);
    PostMessageW(window_, update_message, 0, 0);
  }

 private:
  void run(std::promise<void> created) {
    const WNDCLASSW kind{.lpfnWndProc = receive,
                         .hInstance = GetModuleHandleW(nullptr),
                         .lpszClassName = L"tavrin-tray"};
    RegisterClassW(&kind);
    // Never shown, but not message-only: such a window would miss the taskbar's broadcast.
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kind.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, kind.hInstance, nullptr);
    if (!window_) return created.set_exception(std::make_exception_ptr(last_os_error()));
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    created.set_value();

    show();
    for (MSG message; GetMessageW(&message, nullptr, 0, 0) > 0;) DispatchMessageW(&message);
    NOTIFYICONDATAW entry{.cbSize = sizeof entry, .hWnd = window_};
    Shell_NotifyIconW(NIM_DELETE, &entry);
    DestroyWindow(window_);
  }

  static LRESULT CALLBACK receive(HWND window, UINT message, WPARAM word, LPARAM detail) noexcept {
    auto* self = reinterpret_cast<Native*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self && self->handle(message, detail) ? 0
                                                 : DefWindowProcW(window, message, word, detail);
  }

  bool handle(UINT message, LPARAM detail) {
    if (message == icon_message) {
      if (detail == WM_LBUTTONDOWN) options_.on_press();
      if (detail == WM_RBUTTONUP) run_menu(window_, options_.menu);
    } else if (message == update_message || message == taskbar_created_) {
      show();
    } else if (message == WM_CLOSE) {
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
      icon_ = make_icon(options_.image);
      to_wide(options_.tooltip).copy(entry.szTip, std::size(entry.szTip) - 1);
    }
    entry.hIcon = icon_.get();
    if (!Shell_NotifyIconW(NIM_MODIFY, &entry)) Shell_NotifyIconW(NIM_ADD, &entry);
  }

  const UINT taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  std::mutex look_mutex_;
  TrayOptions options_;
  HWND window_ = nullptr;
  Icon icon_;
  std::jthread thread_;
};

TrayIcon::TrayIcon(TrayOptions options) : native_(std::make_unique<Native>(std::move(options))) {}
TrayIcon::~TrayIcon() = default;

void TrayIcon::update(TrayImage image, std::string tooltip) {
  native_->update(std::move(image), std::move(tooltip));
}

}  // namespace tavrin::platform

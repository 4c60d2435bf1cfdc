/*
 * Reads the user's choice of light or dark apps and applies a dark or light title bar to the
 * calling thread's top-level windows.
 */
#include "platform/appearance.h"

#include "platform/windows/win32.h"

// After windows.h, which it needs.
#include <dwmapi.h>

namespace tavrin::platform {
namespace {

constexpr DWORD use_immersive_dark_mode = 20;

BOOL CALLBACK set_dark_title_bar(HWND window, LPARAM dark) {
  const BOOL value = dark != 0;
  DwmSetWindowAttribute(window, use_immersive_dark_mode, &value, sizeof value);
  return TRUE;
}

}  // namespace

bool system_prefers_dark() {
  // Stays 1 when the value does not exist, so that light is assumed.
  DWORD light = 1;
  DWORD size = sizeof light;
  RegGetValueW(HKEY_CURRENT_USER,
               LR"(Software\Microsoft\Windows\CurrentVersion\Themes\Personalize)",
               L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return light == 0;
}

void set_dark_title_bars(bool dark) {
  EnumThreadWindows(GetCurrentThreadId(), set_dark_title_bar, dark);
}

}  // namespace tavrin::platform

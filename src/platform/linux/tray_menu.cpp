/*
 * Shows a popup menu in a plain X window and draws it with Xft. The constructor lays out the rows
 * first, since they decide the window's size and place, then maps the window and grabs pointer and
 * keyboard. From then on `handle` follows the pointer, repaints, and runs the clicked item's
 * callback before it asks to be closed. Destroying the window also ends both grabs.
 */
#include "platform/linux/tray_menu.h"

#include <algorithm>

namespace tavrin::platform {
namespace {

constexpr int padding = 5;
constexpr int indent = 30;
constexpr int item_height = 28;
constexpr int separator_height = 9;

constexpr unsigned paper = 0xFFFFFF;
constexpr unsigned highlight = 0xEBEBEF;
constexpr unsigned rule = 0xCFCFD4;
constexpr unsigned ink = 0x1D1D1F;

XftColor colour_of(unsigned rgb) {
  const auto channel = [rgb](int shift) {
    // Repeats the byte, so 0xEB becomes 0xEBEB and 0xFF the full 0xFFFF.
    return static_cast<unsigned short>((rgb >> shift & 0xFF) * 0x101);
  };
  return {.pixel = rgb, .color = {channel(16), channel(8), channel(0), 0xFFFF}};
}

const FcChar8* bytes_of(std::string_view text) {
  return reinterpret_cast<const FcChar8*>(text.data());
}

/// After the pointer if there is room, else before it.
int place(int pointer, int length, int screen_length) {
  // On a screen 1920 wide, a menu of 200 opens at 101 for a pointer at 100, but at 1700 for one at
  // 1900. One too long for either side starts at 0.
  return pointer + length < screen_length ? pointer + 1 : std::max(pointer - length, 0);
}

}  // namespace

TrayMenu::TrayMenu(Display* display, const std::vector<TrayMenuItem>& items, int x, int y)
    : display_(display),
      font_(
          XftFontOpenName(display, XDefaultScreen(display), "Inter,sans:pixelsize=14:rgba=none")) {
  lay_out(items);
  const int screen = XDefaultScreen(display);
  // The window manager leaves such a window unframed and where it is put. Only exposure is
  // selected here, as the grabs deliver the buttons, motion and keys.
  XSetWindowAttributes attributes{.event_mask = ExposureMask, .override_redirect = True};
  window_ = XCreateWindow(
      display, XRootWindow(display, screen), place(x, width_, XDisplayWidth(display, screen)),
      place(y, height_, XDisplayHeight(display, screen)), width_, height_, 0, CopyFromParent,
      InputOutput, nullptr, CWEventMask | CWOverrideRedirect, &attributes);
  canvas_ = XftDrawCreate(display, window_, XDefaultVisual(display, screen),
                          XDefaultColormap(display, screen));
  XMapRaised(display, window_);
  // A grab needs a viewable window, so it comes after the mapping.
  XGrabPointer(display, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
               GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  XGrabKeyboard(display, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
}

TrayMenu::~TrayMenu() {
  XftDrawDestroy(canvas_);
  XDestroyWindow(display_, window_);
  if (font_) XftFontClose(display_, font_);
}

void TrayMenu::lay_out(const std::vector<TrayMenuItem>& items) {
  height_ = padding;
  for (const TrayMenuItem& item : items) {
    const int height = item.label.empty() ? separator_height : item_height;
    // Rows point into `items`, which must outlive the menu unchanged. An item, a separator and an
    // item get the tops 5, 33 and 42, and the menu a height of 75.
    rows_.push_back({&item, item.is_checked && item.is_checked(), height_, height});
    height_ += height;
    XGlyphInfo extent{};
    if (font_) {
      XftTextExtentsUtf8(display_, font_, bytes_of(item.label), static_cast<int>(item.label.size()),
                         &extent);
    }
    width_ = std::max(width_, extent.xOff + 2 * indent);
  }
  height_ += padding;
}

bool TrayMenu::handle(const XEvent& event) {
  if (event.xany.window != window_) return true;
  if (event.type == KeyPress) return false;
  if (event.type == ButtonRelease) {
    // Null over a separator or outside the menu, where a release just closes it.
    const Row* chosen = row_at(event.xbutton.x, event.xbutton.y);
    if (chosen) chosen->item->on_click();
    return false;
  }
  if (event.type == MotionNotify) hovered_ = row_at(event.xmotion.x, event.xmotion.y);
  paint();
  return true;
}

const TrayMenu::Row* TrayMenu::row_at(int x, int y) const {
  const auto found = std::ranges::find_if(rows_, [&](const Row& row) {
    // The grab reports positions relative to this window even when the pointer is outside it, so
    // they can be negative or too large.
    return row.item->on_click && x >= 0 && x < width_ && y >= row.top && y < row.top + row.height;
  });
  return found == rows_.end() ? nullptr : &*found;
}

void TrayMenu::paint() const {
  fill(rule, 0, 0, width_, height_);
  fill(paper, 1, 1, width_ - 2, height_ - 2);
  for (const Row& row : rows_) paint(row);
}

void TrayMenu::paint(const Row& row) const {
  const int width = width_ - 2 * padding;
  if (row.item->label.empty()) fill(highlight, padding, row.top + row.height / 2, width, 1);
  if (&row == hovered_) fill(highlight, padding, row.top, width, row.height);
  if (row.checked) write(ink, 2 * padding, row, "✓");
  write(ink, indent, row, row.item->label);
}

void TrayMenu::fill(unsigned rgb, int x, int y, int width, int height) const {
  const XftColor colour = colour_of(rgb);
  XftDrawRect(canvas_, &colour, x, y, width, height);
}

void TrayMenu::write(unsigned rgb, int x, const Row& row, std::string_view text) const {
  if (!font_) return;
  const XftColor colour = colour_of(rgb);
  // Centres the text: with top 5, height 28, ascent 14 and descent 4, the baseline is 5 + 38 / 2 =
  // 24.
  const int baseline = row.top + (row.height + font_->ascent - font_->descent) / 2;
  XftDrawStringUtf8(canvas_, &colour, font_, x, baseline, bytes_of(text),
                    static_cast<int>(text.size()));
}

}  // namespace tavrin::platform

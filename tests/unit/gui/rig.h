#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/kit/canvas.h"

namespace tavrin::test {

/// A window without a display, used as a person would: by the text that it shows.
class Rig {
 public:
  Rig(gui::View view, gui::Draw draw)
      : canvas_(view,
                {[this] { return clipboard; }, [this](const auto& text) { clipboard = text; }}),
        draw_(std::move(draw)) {
    canvas_.observe_text([this](std::string_view text, gui::Rect rect) {
      texts_.emplace_back(text);
      places_.push_back(rect);
    });
    update();
  }

  /// Draws again, for instance after the model has changed.
  void update(Duration later = 400ms) {
    requests = canvas_.update(time_ += later, [this](gui::Ui& ui) {
      texts_.clear();
      places_.clear();
      draw_(ui);
    });
  }

  /// Each painted line, in the order of painting.
  const std::vector<std::string>& texts() const { return texts_; }

  bool shows(std::string_view text) const { return std::ranges::count(texts_, text) > 0; }

  /// Of several equal lines, the one painted last.
  gui::Rect place_of(std::string_view text) const {
    const auto found = std::find(texts_.rbegin(), texts_.rend(), text);
    if (found == texts_.rend()) throw std::runtime_error("not shown: " + std::string(text));
    return places_[texts_.rend() - found - 1];
  }

  void hover(std::string_view text) {
    canvas_.move_pointer(place_of(text).centre());
    update();
  }

  void click(std::string_view text, gui::MouseButton button = gui::MouseButton::Primary) {
    click_at(place_of(text).centre(), button);
  }

  void click_at(gui::Point point, gui::MouseButton button = gui::MouseButton::Primary) {
    canvas_.move_pointer(point);
    for (const bool down : {true, false}) {
      canvas_.set_button(button, down);
      update();
    }
  }

  void press(gui::KeyPress key) {
    canvas_.press_key(key);
    update();
  }

  void type(const std::string& text) {
    canvas_.type(text);
    update();
  }

  gui::Canvas& canvas() { return canvas_; }
  gui::Size size() { return canvas_.view().size; }

  const gui::Bitmap& pixels() {
    canvas_.render();
    return canvas_.pixels();
  }

  std::string clipboard;
  gui::FrameRequests requests;

 private:
  gui::Canvas canvas_;
  gui::Draw draw_;
  Duration time_{};
  std::vector<std::string> texts_;
  std::vector<gui::Rect> places_;
};

}  // namespace tavrin::test

#pragma once

#include <string>
#include <string_view>

namespace tavrin::inline base {

/// Overwrites all of the string's storage with zeros and leaves it empty.
void wipe(std::string& text) noexcept;

/// A token, a password or a key. It wipes itself, and is never copied or formatted by accident.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string text) noexcept;
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&& other) noexcept;
  ~Secret() { wipe(text_); }

  std::string_view expose() const noexcept { return text_; }
  bool empty() const noexcept { return text_.empty(); }
  Secret clone() const { return Secret(text_); }

  /// Takes the same time wherever two secrets of one length differ.
  bool operator==(const Secret& other) const noexcept;

 private:
  std::string text_;
};

}  // namespace tavrin::inline base

#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/toml.h"

namespace tavrin::inline base {

/// Writes keys in the order in which they are added, and leaves out those that have no value.
class TomlWriter {
 public:
  void begin_table(std::string_view name) { text_ += fmt::format("\n[{}]\n", name); }

  void add(std::string_view key, std::integral auto value) {
    text_ += fmt::format("{} = {}\n", key, value);
  }

  /// Throws an `Error` if the value is not UTF-8.
  void add(std::string_view key, std::string_view value) {
    text_ += fmt::format("{} = {}\n", key, toml_string(value));
  }

  template <typename T>
  void add(std::string_view key, const std::optional<T>& value) {
    if (value) add(key, *value);
  }

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace tavrin::inline base

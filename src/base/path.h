#pragma once

#include <compare>
#include <concepts>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace tavrin::inline base {

/// A file's name as UTF-8, taken apart by the rules of the target's system. What touches the disk
/// is in platform/files.h. (On Windows `std::filesystem::path` garbles UTF-8 that it is given.)
class Path {
 public:
  Path() = default;
  Path(const std::convertible_to<std::string_view> auto& text) : text_(text) {}

  const std::string& string() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }
  bool is_absolute() const;

  /// Empty for a bare name; a root is its own parent.
  Path parent_path() const;
  std::string filename() const;

  /// With its dot; empty if there is none.
  std::string extension() const;
  Path with_extension(std::string_view extension) const;

  /// With `suffix` added to the last component.
  Path with_suffix(std::string_view suffix) const { return text_ + std::string(suffix); }

  /// Without "." and "..", and with the system's own separators. Resolves no link.
  Path lexically_normal() const;

  /// Whether it is `folder` or lies below it, comparing whole components.
  bool is_within(const Path& folder) const;

  friend auto operator<=>(const Path&, const Path&) = default;

 private:
  std::string text_;
};

/// An absolute `name` replaces the folder.
Path operator/(const Path& folder, const Path& name);

}  // namespace tavrin::inline base

template <>
struct fmt::formatter<tavrin::Path> : fmt::formatter<fmt::string_view> {
  template <typename Context>
  auto format(const tavrin::Path& path, Context& context) const {
    return formatter<fmt::string_view>::format(path.string(), context);
  }
};

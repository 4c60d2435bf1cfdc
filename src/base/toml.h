#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tavrin::inline base {

class TomlValue;

/// One key of a table's schema. Keys outside the schema are ignored.
struct TomlField {
  enum Presence { Required, Optional };

  std::string_view key;
  Presence presence;
  std::function<void(const TomlValue&)> read;
};

/// A value of a document being read. A wrong type throws an `Error` with the value's position.
class TomlValue {
 public:
  struct Node;
  explicit TomlValue(const Node& node) : node_(node) {}

  std::string as_string(std::string_view expected = "a string") const;
  bool as_bool() const;
  std::uint16_t as_u16() const;
  std::uint32_t as_u32() const;

  /// The index of the value among `names`.
  std::size_t as_variant(std::initializer_list<std::string_view> names) const;

  /// Reads the keys in the order of the text, then misses required ones in the order of `fields`.
  void read_table(std::string_view record_name, std::initializer_list<TomlField> fields) const;

 private:
  const Node& node_;
};

/// Parses a document and reads its root table. Throws an `Error`.
void read_toml(std::string_view text, std::initializer_list<TomlField> fields);

/// `text` as a TOML string on one line. Throws an `Error` if it is not UTF-8.
std::string toml_string(std::string_view text);

}  // namespace tavrin::inline base

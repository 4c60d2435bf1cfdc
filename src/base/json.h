#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/json_fwd.h"

// Read JSON only through this header: the library's own parser quotes its input in errors, which
// would leak tokens, and its getters convert between number types. No error here quotes a value.
// The library is slow to compile, so other headers include base/json_fwd.h instead.
namespace tavrin::inline base {

enum class RepeatedKeys { Refuse, KeepLast };

/// Throws an `Error` that gives the position only.
Json parse_json(std::string_view text, RepeatedKeys repeated = RepeatedKeys::Refuse);

/// Refuses a repeat only of the `declared` members of the outermost object; of others the last
/// stays.
Json parse_json(std::string_view text, std::initializer_list<std::string_view> declared);

/// Keys come in byte order, and invalid UTF-8 is replaced. The pretty form indents by two spaces.
std::string to_compact_json(const Json& value);
std::string to_pretty_json(const Json& value);

[[noreturn]] void throw_json_type_error(const Json& found, std::string_view expected);

/// The value as a `bool`, an integer in range, a `std::string`, a `Json`, or a vector of those.
template <typename T>
T json_as(const Json& value) {
  if constexpr (std::same_as<T, Json>) {
    return value;
  } else if constexpr (std::same_as<T, bool>) {
    if (value.is_boolean()) return value.get<bool>();
    throw_json_type_error(value, "a boolean");
  } else if constexpr (std::integral<T>) {
    const bool fits = value.is_number_unsigned() ? std::in_range<T>(value.get<std::uint64_t>())
                                                 : value.is_number_integer() &&
                                                       std::in_range<T>(value.get<std::int64_t>());
    if (fits) return value.get<T>();
    throw_json_type_error(value, "an integer in range");
  } else if constexpr (std::same_as<T, std::string>) {
    if (value.is_string()) return value.get<std::string>();
    throw_json_type_error(value, "a string");
  } else {
    if (!value.is_array()) throw_json_type_error(value, "an array");
    T items;
    for (const Json& item : value) items.push_back(json_as<typename T::value_type>(item));
    return items;
  }
}

/// Reads the members of an object, which must outlive it. Unknown members are ignored.
class JsonObject {
 public:
  explicit JsonObject(const Json& value [[clang::lifetimebound]]);

  /// Null when the member is absent or is JSON's null.
  const Json* find(std::string_view key) const;

  template <typename T>
  std::optional<T> optional(std::string_view key) const {
    if (!find(key)) return std::nullopt;
    return required<T>(key);
  }

  template <typename T>
  T required(std::string_view key) const {
    const Json& member = at(key);
    try {
      return json_as<T>(member);
    } catch (const Error& error) {
      throw Error(fmt::format("{} in field `{}`", error, key));
    }
  }

 private:
  const Json& at(std::string_view key) const;

  const Json& object_;
};

}  // namespace tavrin::inline base

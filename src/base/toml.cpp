#include "base/toml.h"

#include <algorithm>
#include <utility>
#include <vector>

// The library asserts on some malformed input that it otherwise reports as an error.
#define TOML_ASSERT(condition) static_cast<void>(0)
#undef NDEBUG
#define TOML_ENABLE_FORMATTERS 0
#define TOML_ENABLE_WINDOWS_COMPAT 0
#include <toml++/toml.h>

#include "base/error.h"
#include "base/text.h"

namespace tavrin::inline base {

struct TomlValue::Node {
  const toml::node& value;
};

namespace {

[[noreturn]] void fail(const toml::source_region& where, std::string_view message) {
  throw Error(fmt::format("TOML parse error at line {}, column {}: {}", where.begin.line,
                          where.begin.column, message));
}

std::string describe(const toml::node& node) {
  if (const auto* v = node.as_boolean()) return fmt::format("boolean `{}`", v->get());
  if (const auto* v = node.as_integer()) return fmt::format("integer `{}`", v->get());
  if (const auto* v = node.as_floating_point()) return fmt::format("floating point `{}`", v->get());
  if (const auto* v = node.as_string()) return "string " + debug_quote(v->get());
  return node.is_array() ? "sequence" : "map";
}

template <typename T>
const auto& expect(const toml::node& node, std::string_view expected) {
  const auto* typed = node.as<T>();
  if (!typed) {
    fail(node.source(), fmt::format("invalid type: {}, expected {}", describe(node), expected));
  }
  return *typed;
}

template <typename T>
T expect_integer(const toml::node& node, std::string_view expected) {
  const std::int64_t value = expect<std::int64_t>(node, expected).get();
  if (!std::in_range<T>(value)) {
    fail(node.source(), fmt::format("invalid value: {}, expected {}", describe(node), expected));
  }
  return static_cast<T>(value);
}

}  // namespace

std::string TomlValue::as_string(std::string_view expected) const {
  return expect<std::string>(node_.value, expected).get();
}

bool TomlValue::as_bool() const { return expect<bool>(node_.value, "a boolean").get(); }

std::uint16_t TomlValue::as_u16() const {
  return expect_integer<std::uint16_t>(node_.value, "u16");
}

std::uint32_t TomlValue::as_u32() const {
  return expect_integer<std::uint32_t>(node_.value, "u32");
}

std::size_t TomlValue::as_variant(std::initializer_list<std::string_view> names) const {
  if (!node_.value.is_string()) fail(node_.value.source(), "wanted string or table");
  const std::string name = as_string();
  const auto* found = std::ranges::find(names, name);
  if (found == names.end()) {
    fail(node_.value.source(),
         fmt::format("unknown variant `{}`, expected `{}`", name, fmt::join(names, "` or `")));
  }
  return found - names.begin();
}

void TomlValue::read_table(std::string_view record_name,
                           std::initializer_list<TomlField> fields) const {
  const auto& table = expect<toml::table>(node_.value, fmt::format("struct {}", record_name));

  std::vector<std::pair<const toml::node*, const TomlField*>> present;
  for (const TomlField& field : fields) {
    if (const toml::node* value = table.get(field.key)) present.emplace_back(value, &field);
  }
  std::ranges::sort(present, std::less{},
                    [](const auto& entry) { return entry.first->source().begin; });
  for (const auto& [value, field] : present) field->read(TomlValue(Node{*value}));

  for (const TomlField& field : fields) {
    if (field.presence == TomlField::Required && !table.contains(field.key)) {
      fail(table.source(), fmt::format("missing field `{}`", field.key));
    }
  }
}

void read_toml(std::string_view text, std::initializer_list<TomlField> fields) {
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& error) {
    fail(error.source(), error.description());
  }
  TomlValue(TomlValue::Node{root}).read_table("document", fields);
}

std::string toml_string(std::string_view text) {
  if (!is_valid_utf8(text)) throw Error("text contains invalid UTF-8 characters");
  std::string quoted = "\"";
  for (const char c : text) {
    if (is_ascii_control(c)) {
      quoted += fmt::format("\\u{:04X}", static_cast<int>(c));
    } else {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
  }
  return quoted + '"';
}

}  // namespace tavrin::inline base

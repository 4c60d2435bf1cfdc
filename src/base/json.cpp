/*
 * Parses JSON in two passes, writes it, and looks up the members of objects. The first pass feeds
 * the text to Checker, which builds no value and throws on bad syntax, deep nesting or a refused
 * repeat of a key; only then does the second pass build the value. JsonObject keeps a reference to
 * such a value and reads from it.
 */
#include "base/json.h"

#include <algorithm>
#include <set>

namespace tavrin::inline base {
namespace {

// Copying and printing a value recurse.
constexpr std::size_t max_depth = 128;

using Keys = std::initializer_list<std::string_view>;

/// Throws at the first fault, so that the parse which builds the value cannot fail.
class Checker final : public nlohmann::json_sax<Json> {
 public:
  Checker(std::string_view text, RepeatedKeys repeated, Keys declared)
      : text_(text), repeated_(repeated), declared_(declared) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_object() override { return leave(); }
  bool end_array() override { return leave(); }

  bool key(string_t& name) override {
    // Arrays count as levels too, so a size of 1 means that this object is the outermost value; an
    // object inside a top-level array is not held to the declared names.
    const bool is_declared = keys_.size() == 1 && std::ranges::count(declared_, name) > 0;
    if ((repeated_ == RepeatedKeys::Refuse || is_declared) && !keys_.back().insert(name).second) {
      throw Error(fmt::format("duplicate field `{}`", name));
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const Json::exception&) override {
    fail_at(position);
  }

  [[noreturn]] void fail_at(std::size_t position) const {
    const std::string_view read = text_.substr(0, position);
    throw Error(fmt::format("invalid JSON at line {} column {}", std::ranges::count(read, '\n') + 1,
                            read.size() - (read.rfind('\n') + 1)));
  }

 private:
  bool enter() {
    // Level 128 is accepted and level 129 refused.
    if (keys_.size() == max_depth) throw Error("JSON is nested too deeply");
    keys_.emplace_back();
    return true;
  }

  bool leave() {
    keys_.pop_back();
    return true;
  }

  std::string_view text_;
  RepeatedKeys repeated_;
  // Shares the caller's array instead of copying it, so the checker must not outlive the call.
  Keys declared_;
  std::vector<std::set<std::string>> keys_;
};

std::string dump(const Json& value, int indent) {
  // Characters beyond ASCII are written as they are, and invalid UTF-8 does not throw, as it would
  // by the library's default.
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Json parse(std::string_view text, RepeatedKeys repeated, Keys declared) {
  Checker checker(text, repeated, declared);
  // The library would take a NUL for the end of the text.
  if (const auto nul = text.find('\0'); nul != text.npos) checker.fail_at(nul + 1);
  Json::sax_parse(text, &checker);
  return Json::parse(text);
}

}  // namespace

Json parse_json(std::string_view text, RepeatedKeys repeated) { return parse(text, repeated, {}); }

Json parse_json(std::string_view text, Keys declared) {
  return parse(text, RepeatedKeys::KeepLast, declared);
}

std::string to_compact_json(const Json& value) { return dump(value, -1); }

std::string to_pretty_json(const Json& value) { return dump(value, 2); }

void throw_json_type_error(const Json& found, std::string_view expected) {
  throw Error(fmt::format("invalid type: {}, expected {}", found.type_name(), expected));
}

JsonObject::JsonObject(const Json& value) : object_(value) {
  if (!value.is_object()) throw_json_type_error(value, "an object");
}

const Json* JsonObject::find(std::string_view key) const {
  const auto member = object_.find(key);
  return member == object_.end() || member->is_null() ? nullptr : &*member;
}

// Unlike find, returns a member that is null, so that required can report a wrong type for it
// rather than a missing field.
const Json& JsonObject::at(std::string_view key) const {
  const auto member = object_.find(key);
  if (member == object_.end()) throw Error(fmt::format("missing field `{}`", key));
  return *member;
}

}  // namespace tavrin::inline base

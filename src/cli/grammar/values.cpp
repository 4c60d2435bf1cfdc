#include "cli/grammar/values.h"

#include <utility>

#include "base/error.h"
#include "base/overloaded.h"
#include "base/text.h"

namespace tavrin::cli {
namespace {

constexpr std::string_view possible_themes = "[possible values: system, light, dark]";

void store(bool& flag, const std::string&) { flag = true; }

void store(std::string& value, const std::string& text) {
  if (!is_valid_utf8(text)) throw Error("it is not valid UTF-8");
  value = text;
}

void store(Path& path, const std::string& text) {
  if (text.empty()) throw Error("a path cannot be empty");
  path = text;
}

void store(std::uint16_t& port, std::string_view text) {
  if (text.starts_with('+') && !text.contains('-')) text.remove_prefix(1);
  const auto number = parse_decimal<int>(text);
  // Port 0 can be neither listened on as given nor connected to.
  if (!number || *number == 0 || !std::in_range<std::uint16_t>(*number)) {
    throw Error("expected a decimal number from 1 to 65535");
  }
  port = static_cast<std::uint16_t>(*number);
}

void store(gui::Theme& theme, const std::string& text) {
  for (const gui::Theme candidate : gui::all_themes) {
    if (text != gui::theme_name(candidate)) continue;
    theme = candidate;
    return;
  }
  throw Error(fmt::format("no such theme {}", possible_themes));
}

void store(Drive& drive, const std::string& text) {
  if (count_characters(text) != 1) throw Error("expected exactly one character");
  store(drive.letter, text);
}

template <typename T>
void store(std::optional<T>& value, const std::string& text) {
  store(value.emplace(), text);
}

std::string default_note(const auto& value) { return fmt::format("[default: {}]", value); }

}  // namespace

void store_value(const Target& target, const std::string& text) {
  std::visit([&](auto* member) { store(*member, text); }, target);
}

std::string describe_values(const Target& target) {
  return std::visit(Overloaded{
                        [](std::string* text) { return text->empty() ? "" : default_note(*text); },
                        [](std::uint16_t* port) { return default_note(*port); },
                        [](Drive* drive) { return default_note(drive->letter); },
                        [](gui::Theme* theme) {
                          return fmt::format("{} {}", default_note(gui::theme_name(*theme)),
                                             possible_themes);
                        },
                        [](auto*) { return std::string(); },
                    },
                    target);
}

}  // namespace tavrin::cli

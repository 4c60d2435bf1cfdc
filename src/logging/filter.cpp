#include "logging/filter.h"

#include <array>

#include "base/text.h"
#include "platform/environment.h"

namespace tavrin::logging {
namespace {

constexpr std::array<std::string_view, 5> level_names{"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};

std::optional<Level> parse_level(std::string_view name) {
  for (std::size_t i = 0; i < level_names.size(); ++i) {
    if (equals_ignoring_case(name, level_names[i])) return static_cast<Level>(i);
  }
  return std::nullopt;
}

Filter filter_from(const std::string& variable, std::string_view built_in) {
  const auto value = platform::get_env(variable);
  const auto chosen = value ? Filter::parse(*value) : std::nullopt;
  return chosen ? *chosen : *Filter::parse(built_in);
}

}  // namespace

std::string_view level_name(Level level) { return level_names.at(static_cast<std::size_t>(level)); }

std::optional<Filter> Filter::parse(std::string_view directives) {
  Filter filter;
  for (const std::string_view directive : split(directives, ',')) {
    const auto parts = split(trim(directive), '=');
    const std::string_view target = parts.size() == 2 ? parts.front() : "";
    const auto level = parse_level(parts.back());
    if (parts.size() > 2 || !is_alnum_or(target, "_:-")) return std::nullopt;
    if (!level && !equals_ignoring_case(parts.back(), "off")) return std::nullopt;
    filter.thresholds_[std::string(target)] = level;
  }
  return filter;
}

bool Filter::passes(Level level, std::string_view target) const {
  // The beginnings of one text sort by length, so the last match is the longest.
  std::optional<Level> threshold;
  for (const auto& [beginning, its_threshold] : thresholds_) {
    if (target.starts_with(beginning)) threshold = its_threshold;
  }
  return threshold && level >= *threshold;
}

Filter console_log_filter() {
  return filter_from("TAVRIN_LOG", "info,quandel_identity_core::sign_out=warn");
}

Filter file_log_filter() {
  return filter_from("TAVRIN_LOG_PASSTHROUGH_FILTER",
                     "info,tavrin=debug,quandel_identity_core=debug,quandel_stub_core=debug");
}

}  // namespace tavrin::logging

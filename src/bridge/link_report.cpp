#include "bridge/link_report.h"

#include <fmt/format.h>

#include "base/text.h"

namespace tavrin::bridge {
namespace {

constexpr std::string_view prefix = "[bridge] link ";

}  // namespace

std::string link_report_line(LinkReport report) {
  return fmt::format("{}{}", prefix, report == LinkReport::Up ? "up" : "down");
}

std::optional<LinkReport> read_link_report(std::string_view line) {
  line = trim(line);
  if (!line.starts_with(prefix)) return std::nullopt;
  const std::string_view word = trim(line.substr(prefix.size()));
  if (word == "up") return LinkReport::Up;
  if (word == "down") return LinkReport::Down;
  return std::nullopt;
}

}  // namespace tavrin::bridge

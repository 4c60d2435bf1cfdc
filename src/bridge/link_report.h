#pragma once

#include <optional>
#include <string>
#include <string_view>

// The line by which the bridge tells the tray whether its link to the host is up.
namespace tavrin::bridge {

enum class LinkReport { Down, Up };

/// "[bridge] link up" or "[bridge] link down".
std::string link_report_line(LinkReport report);

/// Spaces around the line and around its last word do not matter. None for any other line.
std::optional<LinkReport> read_link_report(std::string_view line);

}  // namespace tavrin::bridge

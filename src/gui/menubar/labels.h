#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tavrin::gui {

/// "3h 12m", "1h", "59m" or "<1m".
std::string format_time_left(std::chrono::seconds left);

/// For the word by which the host reports a container's state.
std::string_view container_state_label(std::string_view word);

}  // namespace tavrin::gui

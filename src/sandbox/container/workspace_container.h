#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::sandbox {

enum class ContainerState { Running, Exited, Created, Paused, Restarting, Removing, Dead, Other };

/// "Running", as progress lines, errors and the result of `up` show it.
std::string_view state_name(ContainerState state);

/// "running", as the host, the status report and candidate lists spell it.
std::string state_word(ContainerState state);

/// `Other` for anything but a state's exact word.
ContainerState parse_container_state(std::string_view word);

/// The label by which we know the containers that we have created.
inline constexpr auto created_by_label = "tavrin.created-by";
inline constexpr auto created_by_value = "tavrin";

/// A container's name as we show it.
std::string without_leading_slashes(std::string name);

/// A container on the host, as the commands see it.
struct WorkspaceContainer {
  std::string id;
  std::string name;
  std::string image;
  /// The workspace's id on the host's platform, untrimmed.
  std::optional<std::string> managed_name;
  bool tavrin_created = false;
  ContainerState state = ContainerState::Other;
};

/// The container that `up` has made ready.
struct ReadyContainer {
  std::string container_id;
  std::string container_name;
  std::string principal;
  ContainerState state = ContainerState::Running;
};

}  // namespace tavrin::sandbox

#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "link/transport/link_handle.h"

// The operations on containers. Each waits for as long as the host takes and throws a `StubError`;
// cancelling one leaves it running at the host. The link must outlive the call.
namespace tavrin::link {

/// Of a key that came twice, the last value.
using Labels = std::map<std::string, std::string>;

struct ListContainer {
  std::string id;
  /// As the host gives it, leading slashes and all.
  std::string names;
  std::string image;
  /// "running" and so on; empty for a state that we do not know.
  std::string state;
  std::string status;
  Labels labels;
};

/// In the host's order.
Task<std::vector<ListContainer>> list_containers(const LinkHandle& link);

Task<proto::UpResult> up_container(const LinkHandle& link, proto::UpParams params);

enum class LifecycleOutcome { Started, Stopped, Destroyed, NoChange, Error, Unknown };

struct LifecycleSingle {
  std::string container_id;
  std::string name;
  LifecycleOutcome outcome;
};

Task<LifecycleSingle> start_container(const LinkHandle& link, proto::StartParams params);
Task<LifecycleSingle> stop_container(const LinkHandle& link, proto::StopParams params);
Task<LifecycleSingle> destroy_container(const LinkHandle& link, proto::DestroyParams params);

}  // namespace tavrin::link

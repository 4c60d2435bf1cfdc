#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

// What the container commands read from a verb's result. A record comes as an object, whose
// members are matched by exact name and may come in any order, or as an array of its fields in the
// order below, which may stop early where only optional fields are left. Other members are
// ignored. A value that fits neither form throws an `Error`, whose reason nobody is shown.
namespace tavrin::link {

/// In the byte order of the keys.
using Labels = std::map<std::string, std::string>;

struct ListContainer {
  std::string id;
  /// As the host gives it, leading slashes and all.
  std::string names;
  std::string image;
  /// "running" and so on; empty for a state that the link has no word for.
  std::string state;
  std::string status;
  /// Empty when absent.
  Labels labels;
};

struct LifecycleSingle {
  std::string container_id;
  std::string name;
  /// "started", "no_change" and so on, or any other word.
  std::string outcome;
};

struct UpFilteredConfig {
  std::string sha256;
  std::optional<std::string> compose_sha256;
  std::vector<std::string> stripped;
  std::vector<std::string> warnings;
};

struct UpResult {
  std::string container_id;
  std::string container_name;
  std::optional<std::string> image;
  Labels labels;
  Labels annotations;
  std::optional<std::string> workspace_folder;
  UpFilteredConfig filtered_config;
  /// Of any shape; none for null.
  std::optional<Json> compose;
};

ListContainer list_container_from_value(const Json& value);
/// All or nothing.
std::vector<ListContainer> visit_list_container_elements(const Json& elements);
LifecycleSingle lifecycle_single_from_value(const Json& value);
UpFilteredConfig up_filtered_config_from_value(const Json& value);
UpResult up_result_from_value(const Json& value);

}  // namespace tavrin::link

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/path.h"

// The record in tavrin.toml and its text. config/state_file.h loads and saves it.
namespace tavrin::config {

enum class AuthMode { Cert, Key };
enum class DesiredState { Running, Stopped };

struct KeyModeBag {
  std::string host_address;
  std::string host_user;
  Path identity_file;
  std::string alias;

  bool operator==(const KeyModeBag&) const = default;
};

struct GatewayBag {
  bool enabled = false;
  std::string host_address;  ///< Empty until it has been discovered.
  std::optional<std::uint16_t> host_port;
  std::string host_user;

  bool operator==(const GatewayBag&) const = default;
};

struct WorkspaceBag {
  std::string blessed;  ///< The selector of the active workspace.
  std::optional<DesiredState> desired;

  bool operator==(const WorkspaceBag&) const = default;
};

struct TavrinToml {
  AuthMode auth_mode = AuthMode::Cert;
  std::optional<KeyModeBag> key;
  std::optional<GatewayBag> gateway;
  std::optional<WorkspaceBag> workspace;

  bool operator==(const TavrinToml&) const = default;
};

/// Unknown keys are ignored. Both throw an `Error` that names no file.
TavrinToml parse_tavrin_toml(std::string_view text);
std::string serialize_tavrin_toml(const TavrinToml& record);

}  // namespace tavrin::config

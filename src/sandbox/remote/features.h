#pragma once

#include <algorithm>
#include <string_view>

#include "link/transport/connect.h"
#include "logging/log.h"

namespace tavrin::sandbox {

inline constexpr std::string_view remote_log_target = "tavrin::remote";
inline constexpr logging::Logger remote_log(remote_log_target);

/// Makes the host a gateway.
inline constexpr std::string_view data_access_feature = "data-access";
/// Lets a bearer travel over the live link.
inline constexpr std::string_view token_renewal_feature = "token-renewal";

inline bool advertises(const link::LinkSession& link, std::string_view feature) {
  return std::ranges::count(link.server_hello.features, feature) > 0;
}

/// How a session's link was opened, so that further carriers can be started in the same way.
struct CarrierContext {
  link::HelloOptions hello;
  link::SshTarget target;
  link::CarrierConfig config;
};

}  // namespace tavrin::sandbox

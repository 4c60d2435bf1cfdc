/*
 * Declares one compile-time logger each for sign-in, sign-out and token access, told apart by
 * name.
 */
#pragma once

#include "logging/log.h"

namespace tavrin::identity {

inline constexpr logging::Logger sign_in_log("quandel_identity_core::sign_in");
inline constexpr logging::Logger sign_out_log("quandel_identity_core::sign_out");
inline constexpr logging::Logger token_access_log("quandel_identity_core::token_access");

}  // namespace tavrin::identity

#pragma once

namespace tavrin::config {

/// The SSH user of an enrollment that names none.
inline constexpr auto default_host_user = "quandel";

}  // namespace tavrin::config

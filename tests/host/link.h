#pragma once

#include <string>

namespace host {

/// `bouncer link`
[[noreturn]] void serve_link();

/// `bouncer data-bridge --route ROUTE`
[[noreturn]] void serve_data_bridge(const std::string& route);

}  // namespace host

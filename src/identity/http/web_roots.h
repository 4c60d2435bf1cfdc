#pragma once

#include <string_view>

namespace tavrin::identity {

/// The public web's root certificates as PEM, put in by cmake/web-roots.cmake.
extern const std::string_view web_roots;

}  // namespace tavrin::identity

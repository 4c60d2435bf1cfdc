#pragma once

#include <string>

#include "cli/grammar/syntax.h"

namespace tavrin::cli {

/// Converts the text for the target's type. Throws an `Error` that does not quote the text, which
/// may be a password.
void store_value(const Target& target, const std::string& text);

/// For help: "[default: 2259]" and the like, or nothing. The target must still hold its default.
std::string describe_values(const Target& target);

}  // namespace tavrin::cli

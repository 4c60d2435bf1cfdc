#pragma once

#include <string>
#include <vector>

#include "cli/grammar/syntax.h"

namespace tavrin::cli {

/// Matches the words to the arguments and fills their targets. An option's value must be the word
/// after it. Throws an `Error` for a missing, repeated, surplus, conflicting or invalid argument.
void bind_arguments(const std::vector<Argument>& arguments, const std::vector<std::string>& words);

}  // namespace tavrin::cli

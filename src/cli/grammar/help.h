#pragma once

#include <string>
#include <string_view>

#include "cli/grammar/syntax.h"

namespace tavrin::cli {

/// `-h` or `--help`.
enum class HelpLength { Short, Long };

/// `program` is the executable's file name.
std::string render_usage(std::string_view program, const Syntax& syntax);
std::string render_help(std::string_view program, const Syntax& syntax, HelpLength length);

}  // namespace tavrin::cli

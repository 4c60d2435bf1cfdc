#pragma once

#include <span>
#include <string>
#include <variant>

#include "cli/options.h"

namespace tavrin::cli {

/// Help or the version, which is all that the command line asked for.
struct Answer {
  std::string text;
};

/// `args` begins with the program. Throws an `Error` whose message ends with the command's usage.
std::variant<Cli, Answer> parse_command_line(std::span<const std::string> args);

}  // namespace tavrin::cli

#pragma once

#include <string>
#include <vector>

namespace tavrin::cli {

/// The whole program: parses `args`, sets the log up, runs the command and gives the exit status.
int run(const std::vector<std::string>& args, const std::string& git_commit);

}  // namespace tavrin::cli

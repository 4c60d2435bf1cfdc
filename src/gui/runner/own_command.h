#pragma once

#include <functional>
#include <string>
#include <vector>

#include "async/child.h"
#include "base/secret.h"

// The windows do their work by running this executable again.
namespace tavrin::gui {

using Arguments = std::vector<std::string>;

/// With null streams and no console, and writing into our log session. Throws an `IoError`.
platform::Command own_command(Arguments args);

struct ChildCommand {
  platform::Command command;
  Secret input;  ///< All of its standard input, if it gets any.
};

/// `own_command`, to which the gateway bearer is handed down while a fresh one is cached.
ChildCommand own_command_with_bearer(Arguments args);

/// Decides what runs for some arguments. May throw an `IoError`.
using Spawner = std::function<ChildCommand(Arguments)>;

/// Writes the input, which the child need not read, and closes the pipe.
Task<> feed_input(async::Child& child, Secret input);

/// As one would type it into a shell, with the value of `--password` hidden.
std::string describe_command(const platform::Command& command);

}  // namespace tavrin::gui

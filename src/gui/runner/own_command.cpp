#include "gui/runner/own_command.h"

#include "link/transport/shell.h"
#include "logging/setup.h"
#include "platform/environment.h"
#include "sandbox/gateway/child_bearer.h"
#include "sandbox/gateway/handoff.h"

namespace tavrin::gui {

platform::Command own_command(Arguments args) {
  platform::Command command{.program = platform::executable_path(), .args = std::move(args)};
  logging::pass_log_env_to_child(command);
  return command;
}

ChildCommand own_command_with_bearer(Arguments args) {
  ChildCommand child{.command = own_command(std::move(args))};
  if (const auto line = sandbox::cached_child_bearer()) {
    child.command.env[sandbox::inherit_bearer_variable] = "1";
    child.command.input = platform::Stdio::Pipe;
    child.input = Secret(fmt::format("{}\n", line->expose()));
  }
  return child;
}

Task<> feed_input(async::Child& child, Secret input) {
  const std::unique_ptr<async::ByteWriter> pipe = std::move(child.input);
  try {
    if (pipe) co_await pipe->write(input.expose());
  } catch (const IoError&) {
    // The child has gone, or does without.
  }
}

std::string describe_command(const platform::Command& command) {
  std::string line = link::shell_quote(command.program.string());
  bool is_password = false;
  for (const std::string& arg : command.args) {
    line += ' ' + (is_password ? "[redacted]" : link::shell_quote(arg));
    is_password = arg == "--password";
  }
  return line;
}

}  // namespace tavrin::gui

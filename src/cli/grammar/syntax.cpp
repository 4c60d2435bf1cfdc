#include "cli/grammar/syntax.h"

#include <utility>

namespace tavrin::cli {

Syntax syntax_of(Cli& options) {
  return {
      .about = "OIDC + SSH-certificate sign-in and devcontainer provisioner for `quandel`",
      .arguments =
          {
              {.name = "--log-file",
               .value_name = "PATH",
               .target = &options.log_file,
               .global = true,
               .help = "Write a JSON-lines diagnostic log to PATH. The GUI surfaces (`menubar`, "
                       "`wizard`, `connect-claude`, `setup-codex`) log to a per-OS location "
                       "without this flag; the CLI verbs stay silent unless it is given. Refuses "
                       "rather than relocating if PATH cannot be created"},
              {.name = "--no-log",
               .target = &options.no_log,
               .global = true,
               .help = "Write no log at all, and stop any tavrin child this process spawns from "
                       "writing one either"},
              {.name = "--gitversion",
               .target = &options.gitversion,
               .hidden = true,
               .help = "Print the commit this binary was built from, bare on one line, and exit. "
                       "Hidden: it answers \"which build is this laptop running?\" for support "
                       "rather than forming part of the CLI contract, and `--version` remains the "
                       "user-facing release number"},
          },
  };
}

Syntax syntax_of(CliCommand& command) {
  return std::visit([](auto& options) { return syntax_of(options); }, command);
}

std::vector<CliCommand> all_commands() {
  return []<std::size_t... index>(std::index_sequence<index...>) {
    return std::vector{CliCommand(std::in_place_index<index>)...};
  }(std::make_index_sequence<std::variant_size_v<CliCommand>>());
}

std::string_view command_name(CliCommand command) { return syntax_of(command).name; }

}  // namespace tavrin::cli

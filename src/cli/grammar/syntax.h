#pragma once

#include <string_view>
#include <variant>
#include <vector>

#include "cli/options.h"

// The grammar as plain data, from which both the parser and the help are made.
namespace tavrin::cli {

/// The member that an argument fills. Its type says which values are accepted; `bool` is a flag.
using Target = std::variant<bool*, std::string*, std::optional<std::string>*, Path*,
                            std::optional<Path>*, std::uint16_t*, gui::Theme*, Drive*>;

struct Argument {
  std::string_view name;  ///< "--host-user", or "SELECTOR" for a positional.
  std::string_view short_name;
  std::string_view value_name;
  Target target;
  bool required = false;
  bool hidden = false;
  bool global = false;
  /// Arguments listed before this one that may not be given with it.
  std::vector<std::string_view> conflicts;
  std::string_view help;
  /// A further paragraph, which `--help` shows and `-h` does not.
  std::string_view details;

  bool is_positional() const { return !name.starts_with('-'); }
  bool is_flag() const { return std::holds_alternative<bool*>(target); }
};

/// Its arguments point into the options that it was made for.
struct Syntax {
  std::string_view name;  ///< Empty at the top level.
  std::string_view about;
  std::string_view details;
  std::vector<Argument> arguments;
};

Syntax syntax_of(Cli& options);
Syntax syntax_of(CliCommand& command);

/// Every command, with its defaults.
std::vector<CliCommand> all_commands();

std::string_view command_name(CliCommand command);

Syntax syntax_of(EnrollCert& options);
Syntax syntax_of(EnrollKey& options);
Syntax syntax_of(Unenroll& options);
Syntax syntax_of(Login& options);
Syntax syntax_of(Renew& options);
Syntax syntax_of(Logout& options);
Syntax syntax_of(Up& options);
Syntax syntax_of(Down& options);
Syntax syntax_of(Destroy& options);
Syntax syntax_of(Status& options);
Syntax syntax_of(Bless& options);
Syntax syntax_of(Bridge& options);
Syntax syntax_of(Share& options);
Syntax syntax_of(Mount& options);
Syntax syntax_of(Unmount& options);
Syntax syntax_of(Menubar& options);
Syntax syntax_of(Wizard& options);
Syntax syntax_of(ConnectClaude& options);
Syntax syntax_of(SetupCodex& options);
Syntax syntax_of(CheckCodex& options);

}  // namespace tavrin::cli

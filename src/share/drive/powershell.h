#pragma once

#include <string>
#include <string_view>

#include "async/task.h"

// Failures are `MountError`s.
namespace tavrin::share {

void refuse_nul(std::string_view value);

/// The value as it must stand between apostrophes in a script.
std::string quote_for_powershell(std::string_view value);

struct PowerShellRun {
  std::string script;
  /// Its standard input, which is the only safe place for a secret.
  std::string input;
  /// Introduces the exit status if it fails without a word.
  std::string_view silent_failure = "exit status";
};

/// What the script printed.
Task<std::string> run_powershell(PowerShellRun run);

}  // namespace tavrin::share

#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/path.h"

// The wizard's slow work, and how it ends.
namespace tavrin::gui {

using CommandLine = std::vector<std::string>;

struct WizardJob {
  /// Runs this executable with each in turn, until one fails.
  struct CommandChain {
    std::vector<CommandLine> commands;
  };
  struct ListProviders {};
  struct SignIn {
    std::optional<std::string> provider;
  };
  /// Also succeeds when the key cannot be checked: the enrollment will say why.
  struct CheckKey {
    Path key;
  };
  using Any = std::variant<CommandChain, ListProviders, SignIn, CheckKey>;
};

/// Every job ends with exactly one.
struct WorkerMsg {
  struct Succeeded {};
  struct Failed {
    std::string line;
  };
  struct Providers {
    std::vector<std::string> names;
  };
  struct KeyRefused {
    std::string reason;
  };
  using Any = std::variant<Succeeded, Failed, Providers, KeyRefused>;
};

}  // namespace tavrin::gui

// CLI11 is slow to compile, so only this file includes it.

#include "cli/grammar/bind.h"

#include <CLI/CLI.hpp>

#include "base/error.h"
#include "cli/grammar/values.h"

namespace tavrin::cli {
namespace {

void declare(CLI::App& app, const Argument& argument) {
  std::string names(argument.name);
  if (!argument.short_name.empty()) names += fmt::format(",{}", argument.short_name);
  CLI::Option* option = argument.is_flag() ? app.add_flag(names) : app.add_option(names);
  option->required(argument.required)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  for (const std::string_view other : argument.conflicts) option->excludes(std::string(other));
}

void fill(const Argument& argument, const std::vector<std::string>& given) {
  if (given.empty()) return;
  if (given.size() > 1) throw Error(fmt::format("'{}' cannot be given twice", argument.name));
  try {
    store_value(argument.target, given.front());
  } catch (const Error& error) {
    throw Error(fmt::format("invalid value for '{}': {}", argument.name, error));
  }
}

}  // namespace

void bind_arguments(const std::vector<Argument>& arguments, const std::vector<std::string>& words) {
  CLI::App app;
  app.set_help_flag();
  app.allow_windows_style_options(false);
  for (const Argument& argument : arguments) declare(app, argument);
  try {
    app.parse(std::vector(words.rbegin(), words.rend()));
  } catch (const CLI::ParseError& error) {
    throw Error(error.what());
  }
  for (const Argument& argument : arguments) {
    fill(argument, app.get_option(std::string(argument.name))->results());
  }
}

}  // namespace tavrin::cli

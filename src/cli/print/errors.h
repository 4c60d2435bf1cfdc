#pragma once

#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/path.h"

// Failures and refusals, on stderr. A printer that returns a number returns `exit_failure`.
namespace tavrin::cli {

inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

/// "error: <message>"
int print_error(std::string_view message);

/// An empty line, "error: <label> failed: <message>" and the causes, each on one line.
int print_error_chain(std::string_view label, const Error& error);

int print_config_read_error(std::string_view message);

/// Says why when there is none.
std::optional<Path> config_dir_or_report();

/// In key mode, prints the message and is true.
bool refuse_in_key_mode(std::string_view message);

}  // namespace tavrin::cli

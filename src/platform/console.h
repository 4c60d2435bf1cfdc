#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace tavrin::platform {

enum class StandardStream { Input, Output, Error };

bool is_terminal(StandardStream stream);

/// Writes the text whole, whatever other threads print. Having no reader is not a failure.
void write_out(std::string_view text);
void write_err(std::string_view text);

template <typename... Args>
void out_line(fmt::format_string<Args...> format, Args&&... args) {
  write_out(fmt::format(format, std::forward<Args>(args)...) + '\n');
}

template <typename... Args>
void err_line(fmt::format_string<Args...> format, Args&&... args) {
  write_err(fmt::format(format, std::forward<Args>(args)...) + '\n');
}

/// Blocks until standard input gives a line, which is returned without its line feed, and reads
/// nothing past it. None at the end of input. Throws an `IoError`.
std::optional<std::string> read_input_line();

/// Lets go of the console window on Windows. Redirected streams stay.
void detach_console();

}  // namespace tavrin::platform

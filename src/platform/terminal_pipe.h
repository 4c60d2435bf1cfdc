#pragma once

#include <string_view>

namespace tavrin::platform {

/// Whether a pipe's name, as Windows gives it without its device, is that of the pseudo-terminal
/// of an MSYS or Cygwin terminal, such as mintty's: "\msys-<hex>-pty<N>-from-master".
bool is_terminal_pipe_name(std::string_view name);

}  // namespace tavrin::platform

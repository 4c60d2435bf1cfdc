/*
 * Uses the descriptors directly, with no buffer of its own in either direction.
 */
#include "platform/console.h"

#include <mutex>

#include <unistd.h>

#include "platform/linux/syscall.h"

namespace tavrin::platform {
namespace {

void write_whole(int descriptor, std::string_view text) {
  // Shared by both output streams, as they may lead to the same terminal.
  static std::mutex mutex;
  const std::scoped_lock lock(mutex);
  try {
    write_all(descriptor, text);
  } catch (const IoError&) {
  }
}

}  // namespace

// Relies on the order of the enumerators, which matches descriptors 0, 1 and 2.
bool is_terminal(StandardStream stream) { return isatty(static_cast<int>(stream)) == 1; }

void write_out(std::string_view text) { write_whole(STDOUT_FILENO, text); }

void write_err(std::string_view text) { write_whole(STDERR_FILENO, text); }

std::optional<std::string> read_input_line() {
  std::string line;
  char byte = 0;
  // One byte at a time, since bytes read past the line feed would be lost to the next reader.
  while (check(uninterrupted([&] { return read(STDIN_FILENO, &byte, 1); })) == 1) {
    if (byte == '\n') return line;
    line += byte;
  }
  // A last line without a line feed is still returned.
  if (line.empty()) return std::nullopt;
  return line;
}

void detach_console() {}

}  // namespace tavrin::platform

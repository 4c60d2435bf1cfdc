/*
 * Returns the call stack as one line per frame, keeping at most 64 frames, along with two small
 * terminal and tar helpers.
 */
#include "platform/diagnostics.h"

#include <array>
#include <cstdlib>
#include <span>

#include <execinfo.h>

#include "base/scope.h"
#include "platform/console.h"

namespace tavrin::platform {

std::string stack_trace() {
  std::array<void*, 64> frames{};
  const int count = backtrace(frames.data(), frames.size());
  // The strings share one allocation with their array, so a single free releases them.
  const Owned<char*, std::free> names(backtrace_symbols(frames.data(), count));
  if (!names) return {};
  return fmt::format("{}", fmt::join(std::span(names.get(), count), "\n"));
}

bool prepare_styled_errors() { return is_terminal(StandardStream::Error); }

Path system_tar() { return "tar"; }

}  // namespace tavrin::platform

/*
 * Reports a bug on stderr and ends the process, after giving the installed hook a first look.
 * panic_on_exception takes its message from the exception being handled.
 */
#include "base/panic.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include <fmt/format.h>

namespace tavrin::inline base {
namespace {

std::atomic<PanicHook> panic_hook{nullptr};

}  // namespace

void panic(std::string_view message, std::source_location where) {
  static thread_local bool panicking = false;
  // The flag stays set, so a hook that panics itself goes straight to the report rather than being
  // called again without end.
  if (const PanicHook hook = panic_hook; hook && !std::exchange(panicking, true)) {
    hook(message, where);
  }
  const std::string report = fmt::format("tavrin panicked at {}:{}:{}:\n{}\n", where.file_name(),
                                         where.line(), where.column(), message);
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  // Skips destructors and exit handlers, which might wait for a lock that this thread holds.
  std::_Exit(panic_exit_status);
}

void panic_on_exception(std::source_location where) {
  try {
    if (const auto exception = std::current_exception()) std::rethrow_exception(exception);
  } catch (const std::exception& exception) {
    panic(exception.what(), where);
  } catch (...) {
  }
  panic("<non-string panic payload>", where);
}

void set_panic_hook(PanicHook hook) { panic_hook = hook; }

}  // namespace tavrin::inline base

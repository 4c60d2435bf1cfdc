#pragma once

#include <source_location>
#include <string_view>

namespace tavrin::inline base {

inline constexpr int panic_exit_status = 101;

/// Ends the process because of a bug of ours, after the hook has run and stderr has been told.
[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

/// Panics with the message of the exception being handled.
[[noreturn]] void panic_on_exception(std::source_location where = std::source_location::current());

/// Runs on the panicking thread, which may hold any lock.
using PanicHook = void (*)(std::string_view message, const std::source_location& where);
void set_panic_hook(PanicHook hook);

}  // namespace tavrin::inline base

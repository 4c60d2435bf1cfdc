#pragma once

#include <cerrno>
#include <string_view>

#include "platform/os_error.h"

namespace tavrin::platform {

/// Throws the call's error if it returned -1.
auto check(auto result) {
  if (result == -1) throw last_os_error();
  return result;
}

/// Repeats a call that a signal has interrupted.
auto uninterrupted(auto call) {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

void write_all(int descriptor, std::string_view bytes);

/// The exclusive lock of an open file or folder, for as long as it stays open.
void lock_exclusively(int descriptor);
/// False if another holds it.
bool lock_exclusively_if_free(int descriptor);

}  // namespace tavrin::platform

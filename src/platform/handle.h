#pragma once

#include <utility>

namespace tavrin::platform {

#ifdef _WIN32
using NativeHandle = void*;
inline constexpr NativeHandle no_handle = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle no_handle = -1;
#endif

/// Owns a Windows handle or a file descriptor.
class Handle {
 public:
  Handle() = default;
  Handle(Handle&& other) noexcept : native_(other.release()) {}
  Handle& operator=(Handle other) noexcept {
    std::swap(native_, other.native_);
    return *this;
  }
  ~Handle();

  /// Takes what a system call has just returned, and throws that call's error if it failed.
  static Handle checked(NativeHandle native);

  explicit operator bool() const { return native_ != no_handle; }
  NativeHandle get() const { return native_; }
  NativeHandle release() { return std::exchange(native_, no_handle); }

 private:
  explicit Handle(NativeHandle native) : native_(native) {}

  NativeHandle native_ = no_handle;
};

}  // namespace tavrin::platform

#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace tavrin {

/// Each target defines this.
void fuzz(std::string_view input);

/// Bad input may be refused with an `Error`, and in no other way.
void may_refuse(auto read) {
  try {
    static_cast<void>(read());
  } catch (const Error&) {
  }
}

inline void require(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace tavrin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavrin::fuzz({reinterpret_cast<const char*>(data), size});
  return 0;
}

#pragma once

#include <concepts>
#include <span>
#include <string>

#include "base/encoding.h"

// All from the operating system's cryptographic generator.
namespace tavrin::platform {

void fill_random(std::span<char> bytes);

std::string random_bytes(std::size_t count);

/// ASCII letters and digits, each equally likely.
std::string random_alphanumeric(std::size_t count);

template <std::unsigned_integral T>
T random_number() {
  return read_big_endian<T>(random_bytes(sizeof(T)));
}

}  // namespace tavrin::platform

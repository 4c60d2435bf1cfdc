#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace host {

auto check(auto result, const char* what) {
  if (result == -1) throw std::system_error(errno, std::generic_category(), what);
  return result;
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int number) : number_(check(number, "open")) {}
  Fd(Fd&& other) noexcept : number_(std::exchange(other.number_, -1)) {}
  Fd& operator=(Fd other) noexcept {
    std::swap(number_, other.number_);
    return *this;
  }
  ~Fd() {
    if (number_ != -1) close(number_);
  }

  int get() const { return number_; }

 private:
  int number_ = -1;
};

struct Pipe {
  Pipe();
  Fd read;
  Fd write;
};

/// False if the reader is gone.
bool write_all(int fd, std::string_view bytes);

/// Shorter only at the end of input.
std::string read_bytes(int fd, std::size_t count);

std::string big_endian(std::uint32_t number);
std::uint32_t from_big_endian(std::string_view bytes);

[[noreturn]] void hang();

}  // namespace host

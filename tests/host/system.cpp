#include "system.h"

#include <array>

#include <fcntl.h>

namespace host {

Pipe::Pipe() {
  std::array<int, 2> ends{};
  check(pipe2(ends.data(), O_CLOEXEC), "pipe");
  read = Fd(ends[0]);
  write = Fd(ends[1]);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t size = write(fd, bytes.data(), bytes.size());
    if (size <= 0) return false;
    bytes.remove_prefix(size);
  }
  return true;
}

std::string read_bytes(int fd, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t size = read(fd, bytes.data() + filled, count - filled);
    if (size <= 0) break;
    filled += size;
  }
  return bytes.erase(filled);
}

std::string big_endian(std::uint32_t number) {
  return {char(number >> 24), char(number >> 16), char(number >> 8), char(number)};
}

std::uint32_t from_big_endian(std::string_view bytes) {
  std::uint32_t number = 0;
  for (const char byte : bytes) number = number << 8 | static_cast<unsigned char>(byte);
  return number;
}

void hang() {
  while (true) pause();
}

}  // namespace host

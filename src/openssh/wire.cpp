#include "openssh/wire.h"

#include "base/encoding.h"
#include "base/error.h"
#include "base/text.h"

namespace tavrin::openssh {

void append_wire_string(std::string& bytes, std::string_view value) {
  append_big_endian(bytes, static_cast<std::uint32_t>(value.size()));
  bytes += value;
}

std::uint32_t WireReader::u32() { return read_big_endian<std::uint32_t>(take(4)); }
std::uint64_t WireReader::u64() { return read_big_endian<std::uint64_t>(take(8)); }
std::string_view WireReader::string() { return take(u32()); }

std::string WireReader::text() {
  const std::string_view value = string();
  if (!is_valid_utf8(value)) throw Error("a text field is not UTF-8");
  return std::string(value);
}

void WireReader::expect_end() const {
  if (!at_end()) throw Error("unexpected data after the last field");
}

std::string_view WireReader::take(std::size_t size) {
  if (size > rest_.size()) throw Error("the data ends within a field");
  const std::string_view taken = rest_.substr(0, size);
  rest_.remove_prefix(size);
  return taken;
}

}  // namespace tavrin::openssh

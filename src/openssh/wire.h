#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The data types of RFC 4251, section 5, of which keys and certificates are made.
namespace tavrin::openssh {

void append_wire_string(std::string& bytes, std::string_view value);

/// Takes fields off the front of bytes that outlive it. Throws an `Error` when they run out.
class WireReader {
 public:
  explicit WireReader(std::string_view bytes) : rest_(bytes) {}

  std::uint32_t u32();
  std::uint64_t u64();
  std::string_view string();

  /// A string that must be UTF-8.
  std::string text();

  bool at_end() const { return rest_.empty(); }
  void expect_end() const;

 private:
  std::string_view take(std::size_t size);

  std::string_view rest_;
};

}  // namespace tavrin::openssh

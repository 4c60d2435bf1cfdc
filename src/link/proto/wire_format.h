#pragma once

// The encoding of protocol buffers below the level of messages.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavrin::link::proto {

enum class WireType { Varint, SixtyFourBit, LengthDelimited, StartGroup, EndGroup, ThirtyTwoBit };

struct Key {
  std::uint32_t number;
  WireType type;
};

/// Names the fields that were being decoded, innermost first.
class DecodeError : public Error {
 public:
  explicit DecodeError(std::string description) : DecodeError("", std::move(description)) {}

  DecodeError within(std::string_view message, std::string_view field) const;

 private:
  DecodeError(std::string path, std::string description);

  std::string path_;
  std::string description_;
};

void append_varint(std::string& out, std::uint64_t value);
void append_key(std::string& out, Key key);
void append_delimited(std::string& out, std::uint32_t number, std::string_view bytes);

/// Takes values off the front of bytes that outlive it. Throws `DecodeError`s.
class WireReader {
 public:
  explicit WireReader(std::string_view bytes) : rest_(bytes) {}

  std::size_t remaining() const { return rest_.size(); }

  Key key();
  std::uint64_t varint(Key key);
  std::string_view bytes(Key key) { return take(length(key)); }

  /// The length of a delimited value, which is left to be read.
  std::size_t length(Key key);

  void skip(Key key) { skip(key, 0); }

 private:
  std::uint64_t raw_varint();
  std::string_view take(std::uint64_t size);
  void skip(Key key, int depth);

  std::string_view rest_;
};

}  // namespace tavrin::link::proto

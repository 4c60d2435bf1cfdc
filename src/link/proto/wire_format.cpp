/*
 * Writes and reads the basic pieces of the Protobuf encoding: varints, keys and length-delimited
 * bytes. The append functions add to the end of a string, while WireReader consumes its view from
 * the front, with take as the one place that advances it. A caller reads a key first and hands it
 * to varint, bytes, length or skip, which use its wire type to read the value. A read that throws
 * may already have consumed bytes, so the reader should not be used further.
 */
#include "link/proto/wire_format.h"

#include <array>
#include <utility>

namespace tavrin::link::proto {
namespace {

// No message of ours contains itself, so only groups that are skipped can nest this deeply.
constexpr int max_depth = 100;

// In the order of WireType, whose values index it. Its size is also the bound that key() checks
// before casting to the enum, so 6 and 7 are refused.
constexpr std::array wire_type_names{"Varint",     "SixtyFourBit", "LengthDelimited",
                                     "StartGroup", "EndGroup",     "ThirtyTwoBit"};

void expect(Key key, WireType type) {
  if (key.type == type) return;
  throw DecodeError(fmt::format("invalid wire type: {} (expected {})",
                                wire_type_names.at(std::to_underlying(key.type)),
                                wire_type_names.at(std::to_underlying(type))));
}

}  // namespace

DecodeError::DecodeError(std::string path, std::string description)
    : Error("failed to decode Protobuf message: " + path + description),
      path_(std::move(path)),
      description_(std::move(description)) {}

// Adds the outer field behind the inner ones: within("EnvVar", "key") and then
// within("ExecParams", "env") give the path "EnvVar.key: ExecParams.env: ".
DecodeError DecodeError::within(std::string_view message, std::string_view field) const {
  return {fmt::format("{}{}.{}: ", path_, message, field), description_};
}

// Low seven bits first, with the top bit set on all bytes but the last: 300 becomes AC 02, and 0
// is a single zero byte.
void append_varint(std::string& out, std::uint64_t value) {
  for (; value >= 0x80; value >>= 7) out += static_cast<char>(value | 0x80);
  out += static_cast<char>(value);
}

void append_key(std::string& out, Key key) {
  // The shift is done in 32 bits, so a number must stay below 2^29, which is also Protobuf's
  // limit.
  append_varint(out, key.number << 3 | std::to_underlying(key.type));
}

void append_delimited(std::string& out, std::uint32_t number, std::string_view bytes) {
  append_key(out, {number, WireType::LengthDelimited});
  append_varint(out, bytes.size());
  out += bytes;
}

Key WireReader::key() {
  const std::uint64_t key = raw_varint();
  if (!std::in_range<std::uint32_t>(key))
    throw DecodeError(fmt::format("invalid key value: {}", key));
  if (key % 8 >= wire_type_names.size()) {
    throw DecodeError(fmt::format("invalid wire type value: {}", key % 8));
  }
  if (key / 8 == 0) throw DecodeError("invalid tag value: 0");
  return {static_cast<std::uint32_t>(key / 8), static_cast<WireType>(key % 8)};
}

std::uint64_t WireReader::varint(Key key) {
  expect(key, WireType::Varint);
  return raw_varint();
}

std::size_t WireReader::length(Key key) {
  expect(key, WireType::LengthDelimited);
  const std::uint64_t size = raw_varint();
  if (size > rest_.size()) throw DecodeError("buffer underflow");
  return size;
}

std::uint64_t WireReader::raw_varint() {
  std::uint64_t value = 0;
  for (int shift = 0; shift < 64 && !rest_.empty(); shift += 7) {
    const auto byte = static_cast<unsigned char>(take(1).front());
    // The tenth byte has room for bit 63 alone. Anything above 1 would overflow or continue the
    // varint, and is refused.
    if (shift == 63 && byte > 1) break;
    value |= std::uint64_t{byte & 0x7FU} << shift;
    if (byte < 0x80) return value;
  }
  throw DecodeError("invalid varint");
}

std::string_view WireReader::take(std::uint64_t size) {
  if (size > rest_.size()) throw DecodeError("buffer underflow");
  // The result is a view into the original bytes, not a copy.
  return std::exchange(rest_, rest_.substr(size)).substr(0, size);
}

void WireReader::skip(Key key, int depth) {
  if (depth == max_depth) throw DecodeError("recursion limit reached");
  switch (key.type) {
    case WireType::Varint: raw_varint(); return;
    case WireType::SixtyFourBit: take(8); return;
    case WireType::ThirtyTwoBit: take(4); return;
    case WireType::LengthDelimited: bytes(key); return;
    case WireType::EndGroup: throw DecodeError("unexpected end group tag");
    case WireType::StartGroup:
      // An end tag with another number goes to skip, which throws, so groups must close in the
      // order they were opened.
      for (Key inner = this->key(); inner.type != WireType::EndGroup || inner.number != key.number;
           inner = this->key()) {
        skip(inner, depth + 1);
      }
  }
}

}  // namespace tavrin::link::proto

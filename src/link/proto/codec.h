#pragma once

#include <string>
#include <string_view>

#include "link/proto/messages.h"

namespace tavrin::link::proto {

/// For the messages that travel on their own: hellos, replies, `Control` and the results.
template <typename Message>
struct Codec {
  static std::string encode(const Message& message);

  /// The size of what `encode` gives, without encoding.
  static std::size_t encoded_length(const Message& message);

  /// Throws an `Error` that names the field.
  static Message decode(std::string_view bytes);

  static std::string_view name();
};

template <typename Message>
std::string encode(const Message& message) {
  return Codec<Message>::encode(message);
}

template <typename Message>
std::size_t encoded_length(const Message& message) {
  return Codec<Message>::encoded_length(message);
}

template <typename Message>
Message decode(std::string_view bytes) {
  return Codec<Message>::decode(bytes);
}

}  // namespace tavrin::link::proto

#include "link/proto/codec.h"

#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "link/proto/schema.h"
#include "link/proto/wire_format.h"

namespace tavrin::link::proto {
namespace {

template <typename T>
concept Number = std::integral<T> || std::is_enum_v<T>;

template <typename T>
concept Message = requires { Schema<T>::fields; };

template <typename T, template <typename...> typename Template>
constexpr bool is_a = false;
template <typename... Ts, template <typename...> typename Template>
constexpr bool is_a<Template<Ts...>, Template> = true;

/// Calls `visit` with the index, as a constant, of the oneof's member that has the `index`.
template <typename Oneof, std::size_t candidate = 1>
void with_member(std::size_t index, auto visit) {
  if constexpr (candidate < std::variant_size_v<Oneof>) {
    if (index == candidate) return visit(std::integral_constant<std::size_t, candidate>());
    with_member<Oneof, candidate + 1>(index, visit);
  }
}

std::string_view bytes_of(const std::string& text) { return text; }
std::string_view bytes_of(const Bytes& bytes) { return bytes.value; }
std::string_view bytes_of(const base::Secret& secret) { return secret.expose(); }

/// Stands in for the output to learn its size, so that the output is allocated once.
struct SizeCount {
  std::size_t size = 0;
};

// Those for a `std::string`, beside these.
using proto::append_delimited;
using proto::append_key;
using proto::append_varint;

void append_varint(SizeCount& out, std::uint64_t value) {
  for (; value >= 0x80; value >>= 7) ++out.size;
  ++out.size;
}

void append_key(SizeCount& out, Key key) {
  append_varint(out, key.number << 3 | std::to_underlying(key.type));
}

void append_delimited(SizeCount& out, std::uint32_t number, std::string_view bytes) {
  append_key(out, {number, WireType::LengthDelimited});
  append_varint(out, bytes.size());
  out.size += bytes.size();
}

template <Message M>
void append_fields(auto& out, const M& message);

template <Message M>
std::size_t encoded_size(const M& message) {
  SizeCount count;
  append_fields(count, message);
  return count.size;
}

/// Writes a value whether or not it is the default.
template <typename T>
void write_value(auto& out, std::uint32_t number, const T& value) {
  if constexpr (Number<T>) {
    append_key(out, {number, WireType::Varint});
    append_varint(out, static_cast<std::uint64_t>(value));
  } else if constexpr (Message<T>) {
    append_key(out, {number, WireType::LengthDelimited});
    append_varint(out, encoded_size(value));
    append_fields(out, value);
  } else {
    append_delimited(out, number, bytes_of(value));
  }
}

template <typename T>
void write_field(auto& out, std::uint32_t number, const T& field) {
  if constexpr (is_a<T, std::vector>) {
    for (const auto& item : field) write_value(out, number, item);
  } else if constexpr (is_a<T, std::optional>) {
    if (field) write_value(out, number, *field);
  } else if constexpr (is_a<T, std::variant>) {
    with_member<T>(field.index(), [&](auto index) {
      write_value(out, number + index - 1, std::get<index>(field));
    });
  } else if constexpr (Number<T>) {
    if (field != T{}) write_value(out, number, field);
  } else if (!bytes_of(field).empty()) {
    write_value(out, number, field);
  }
}

template <Message M>
void append_fields(auto& out, const M& message) {
  std::apply([&](auto... field) { (write_field(out, field.number, message.*field.member), ...); },
             Schema<M>::fields);
}

/// The bytes of one message, and the room that its repeated fields may still take. An empty entry
/// is two bytes long and decodes to many times that, so the entries of a message may take no more
/// than a few times its size, and a small message always has room for some.
class Input : public WireReader {
 public:
  explicit Input(std::string_view bytes)
      : WireReader(bytes), room_(entries_per_byte * bytes.size() + room_of_any) {}

  template <typename T>
  void take_room_for_entry() {
    if (room_ < sizeof(T)) {
      throw DecodeError(fmt::format("more entries than a message of {} bytes may carry", size_));
    }
    room_ -= sizeof(T);
  }

 private:
  static constexpr std::size_t entries_per_byte = 4;
  static constexpr std::size_t room_of_any = 1 << 20;

  std::size_t size_ = remaining();
  std::size_t room_;
};

template <Message M>
void merge_fields(Input& in, std::size_t length, M& message);

template <typename T>
void read_value(Input& in, Key key, T& value) {
  if constexpr (Number<T>) {
    value = static_cast<T>(in.varint(key));
  } else if constexpr (Message<T>) {
    merge_fields(in, in.length(key), value);
  } else if constexpr (std::same_as<T, std::string>) {
    value = in.bytes(key);
    if (!is_valid_utf8(value)) throw DecodeError("invalid string value: data is not UTF-8 encoded");
  } else {
    value = T{std::string(in.bytes(key))};
  }
}

/// `offset` is how far the key's number lies after the field's.
template <typename T>
void read_field(Input& in, Key key, std::uint32_t offset, T& field) {
  if constexpr (is_a<T, std::vector>) {
    in.take_room_for_entry<typename T::value_type>();
    read_value(in, key, field.emplace_back());
  } else if constexpr (is_a<T, std::optional>) {
    read_value(in, key, field ? *field : field.emplace());
  } else if constexpr (is_a<T, std::variant>) {
    with_member<T>(offset + 1, [&](auto index) {
      if (field.index() != index) field.template emplace<index>();
      read_value(in, key, std::get<index>(field));
    });
  } else {
    read_value(in, key, field);
  }
}

template <typename T>
constexpr std::size_t numbers_taken(const T&) {
  if constexpr (is_a<T, std::variant>) return std::variant_size_v<T> - 1;
  return 1;
}

/// False if the key is not this field's.
template <Message M>
bool try_field(Input& in, Key key, M& message, const auto& field) {
  const std::uint32_t offset = key.number - field.number;
  if (offset >= numbers_taken(message.*field.member)) return false;
  try {
    read_field(in, key, offset, message.*field.member);
  } catch (const DecodeError& error) {
    throw error.within(Schema<M>::name, field.name);
  }
  return true;
}

template <Message M>
void merge_fields(Input& in, std::size_t length, M& message) {
  const std::size_t after = in.remaining() - length;
  while (in.remaining() > after) {
    const Key key = in.key();
    const bool known = std::apply(
        [&](const auto&... field) { return (try_field(in, key, message, field) || ...); },
        Schema<M>::fields);
    if (!known) in.skip(key);
  }
  if (in.remaining() < after) throw DecodeError("delimited length exceeded");
}

}  // namespace

// Never grown, so no copy of a bearer is left in memory that was given back.
template <typename M>
std::string Codec<M>::encode(const M& message) {
  std::string out;
  out.reserve(encoded_size(message));
  append_fields(out, message);
  return out;
}

template <typename M>
std::size_t Codec<M>::encoded_length(const M& message) {
  return encoded_size(message);
}

template <typename M>
M Codec<M>::decode(std::string_view bytes) {
  Input in(bytes);
  M message;
  merge_fields(in, bytes.size(), message);
  return message;
}

template <typename M>
std::string_view Codec<M>::name() {
  return Schema<M>::name;
}

template struct Codec<ClientHello>;
template struct Codec<HelloReply>;
template struct Codec<Control>;
template struct Codec<ListResult>;
template struct Codec<InspectResult>;
template struct Codec<CatalogResult>;
template struct Codec<UpResult>;
template struct Codec<LifecycleResult>;
template struct Codec<RenameResult>;
template struct Codec<ExecResult>;
template struct Codec<DataAccessResult>;
template struct Codec<DataHello>;
template struct Codec<DataReply>;

}  // namespace tavrin::link::proto

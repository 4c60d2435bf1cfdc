/*
 * Works in memory only: the text and parts made here are for the caller to store.
 * `split_credential` writes a head that `parse_parts_head` reads back, and `join_credential` then
 * rebuilds the value and accepts it only if both count and checksum agree with that head.
 */
#include "platform/credential_parts.h"

#include <fmt/format.h>

#include "base/encoding.h"
#include "base/hash.h"
#include "base/text.h"
#include "platform/credential_store.h"

namespace tavrin::platform {
namespace {

using enum CredentialErrorKind;

// The space at the end belongs to the mark, so the fields start right after it. A short value that
// begins with the mark is split as well, since a reader would otherwise parse it as a head.
constexpr std::string_view head_mark = "tavrin-parts ";

std::string checksum_of(std::string_view value) { return encode_hex(sha256(value)); }

CredentialError damaged(std::string_view what) {
  return {Io, fmt::format("the stored credential is damaged: {}", what)};
}

}  // namespace

SplitValue split_credential(std::string_view value, std::size_t limit,
                            std::string_view generation) {
  if (value.size() <= limit && !value.starts_with(head_mark)) {
    return {.first = Secret(std::string(value))};
  }
  // Rounds up, so `limit` must not be zero: 2500 bytes at a limit of 1000 give 3499 / 1000 = 3
  // parts, the last of 500 bytes.
  const std::size_t count = (value.size() + limit - 1) / limit;
  if (count > max_credential_parts) {
    throw CredentialError(Io, fmt::format("the credential takes {} bytes; at most {} are kept",
                                          value.size(), max_credential_parts * limit));
  }
  SplitValue split{.head = PartsHead{std::string(generation), count, checksum_of(value)}};
  split.first =
      Secret(fmt::format("{}{} {} {}", head_mark, generation, count, split.head->checksum));
  for (std::size_t offset = 0; offset < value.size(); offset += limit) {
    split.parts.emplace_back(std::string(value.substr(offset, limit)));
  }
  return split;
}

std::optional<PartsHead> parse_parts_head(std::string_view first) {
  if (!first.starts_with(head_mark)) return std::nullopt;
  const std::vector<std::string_view> fields = split(first.substr(head_mark.size()), ' ');
  const auto count = fields.size() == 3 ? parse_decimal<std::size_t>(fields[1]) : std::nullopt;
  // A generation with a space in it would give four fields and be refused here, although
  // `split_credential` does not check for that.
  if (!count || *count == 0 || *count > max_credential_parts || fields[0].empty() ||
      !is_alnum_or(fields[0], "") || fields[2].size() != 64 || !decode_hex(fields[2])) {
    throw damaged("its head cannot be read");
  }
  return PartsHead{std::string(fields[0]), *count, std::string(fields[2])};
}

Secret join_credential(const PartsHead& head, const std::vector<Secret>& parts) {
  if (parts.size() != head.count) throw damaged("a part is missing");
  std::size_t size = 0;
  for (const Secret& part : parts) size += part.expose().size();
  std::string value;
  value.reserve(size);  // Growing would leave copies of the secret behind.
  for (const Secret& part : parts) value += part.expose();
  Secret joined(std::move(value));
  // The count alone would let through parts in the wrong order or from another value.
  if (checksum_of(joined.expose()) != head.checksum) throw damaged("its parts do not match");
  return joined;
}

std::string credential_part_name(std::string_view name, std::string_view generation,
                                 std::size_t index) {
  return fmt::format("{}{}", credential_parts_prefix(name, generation), index);
}

// The slash at the end keeps generation "x1" from matching the parts of "x12"; part 2 of "a" is
// "a/x1/2".
std::string credential_parts_prefix(std::string_view name, std::string_view generation) {
  return fmt::format("{}/{}/", name, generation);
}

}  // namespace tavrin::platform

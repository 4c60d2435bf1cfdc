#include "openssh/known_hosts.h"

#include <fmt/format.h>

#include "base/error.h"
#include "base/text.h"

namespace tavrin::openssh {
namespace {

/// A part of `known_hosts`, without its line end.
std::optional<std::string_view> find_pin_line(std::string_view known_hosts,
                                              std::string_view alias) {
  if (alias.starts_with('#') || alias.starts_with('@')) return std::nullopt;
  for (const std::string_view line : split_lines(known_hosts)) {
    const auto fields = split_words(line);
    if (!fields.empty() && fields.front() == alias) return line;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PublicKey> find_pinned_key(std::string_view known_hosts, std::string_view alias) {
  const auto line = find_pin_line(known_hosts, alias);
  if (!line) return std::nullopt;
  try {
    return parse_public_key(trim_start(*line).substr(alias.size()));
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string with_pinned_key(std::string_view known_hosts, std::string_view alias,
                            const PublicKey& key) {
  const std::string pin = fmt::format("{} {}", alias, key.to_openssh());
  std::string text(known_hosts);
  if (const auto line = find_pin_line(known_hosts, alias)) {
    const auto offset = static_cast<std::size_t>(line->begin() - known_hosts.begin());
    return text.replace(offset, line->size(), pin);
  }
  if (!text.empty() && !text.ends_with('\n')) text += '\n';
  return text + pin + '\n';
}

SoleEntry with_sole_entry(std::string_view known_hosts, std::string_view entry) {
  const std::string_view pattern = split_words(entry).front();
  std::string text;
  bool present = false;
  bool stale = false;
  for (const std::string_view line : split_lines(known_hosts)) {
    const auto fields = split_words(line);
    if (!fields.empty() && fields.front() == pattern) {
      if (present || trim(line) != entry) {
        stale = true;
        continue;
      }
      present = true;
    }
    text.append(line) += '\n';
  }
  if (!present) text.append(entry) += '\n';
  if (stale) return {std::move(text), PinOutcome::Refreshed};
  return {std::move(text), present ? PinOutcome::Unchanged : PinOutcome::Added};
}

std::string host_ca_known_hosts_line(std::span<const PublicKey> authorities) {
  std::string text;
  for (const PublicKey& key : authorities) text += "@cert-authority * " + key.to_openssh() + '\n';
  return text;
}

}  // namespace tavrin::openssh

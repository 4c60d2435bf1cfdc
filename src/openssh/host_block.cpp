#include "openssh/host_block.h"

#include <algorithm>
#include <string_view>

#include "base/error.h"
#include "base/text.h"

namespace tavrin::openssh {
namespace {

using namespace std::string_view_literals;

struct Field {
  enum Kind { Text, Address };

  std::string_view name;
  std::optional<std::string_view> value;
  Kind kind = Text;
};

std::optional<std::string_view> text_of(const std::optional<Path>& path) {
  if (!path) return std::nullopt;
  return path->string();
}

/// Unquoted, a leading '#' would begin a comment and a leading '=' would be skipped.
bool needs_quotes(std::string_view value) {
  return value.find_first_of(" \t'") != value.npos || value.starts_with('#') ||
         value.starts_with('=');
}

bool is_allowed(const Field& field) {
  const std::string_view value = *field.value;
  if (field.kind == Field::Address) return is_alnum_or(value, "._:-") && !value.starts_with('-');
  const bool escapes_closing_quote = needs_quotes(value) && value.ends_with('\\');
  return !value.contains('"') && !escapes_closing_quote;
}

void check_fields(std::initializer_list<Field> fields) {
  const auto require = [&](std::string_view complaint, auto holds) {
    for (const Field& field : fields) {
      if (field.value && !holds(field)) {
        throw Error(fmt::format("ssh_config: field {} {}", field.name, complaint));
      }
    }
  };
  require("contains a forbidden control character", [](const Field& field) {
    return field.value->find_first_of("\0\n\r"sv) == std::string_view::npos;
  });
  require("is empty or whitespace-only",
          [](const Field& field) { return !trim(*field.value).empty(); });
  require("contains a character that is not allowed there", is_allowed);
}

std::string quote_config_value(std::string_view value) {
  return needs_quotes(value) ? fmt::format("\"{}\"", value) : std::string(value);
}

std::string quoted_path(const Path& path) { return quote_config_path(path.string()); }

std::string directive(std::string_view keyword, const auto& value) {
  return fmt::format("    {:<22}{}\n", keyword, value);
}

std::string render_body(const SshHostBlock& block, std::optional<std::uint16_t> port) {
  std::string text = directive("User", quote_config_value(block.host_user));
  if (port) text += directive("Port", *port);
  text += directive("IdentityFile", quoted_path(block.identity_file));
  if (block.certificate_file) {
    text += directive("CertificateFile", quoted_path(*block.certificate_file));
  }
  if (block.host_key_alias) text += directive("HostKeyAlias", *block.host_key_alias);
  if (block.host_key_algorithms) text += directive("HostKeyAlgorithms", *block.host_key_algorithms);
  text += directive("IdentitiesOnly", "yes");
  text += directive("UserKnownHostsFile",
                    quoted_path(block.managed_known_hosts) +
                        (block.include_user_known_hosts ? " ~/.ssh/known_hosts" : ""));
  text += directive("StrictHostKeyChecking", "yes");
  text += directive("ForwardAgent", "no");
  text += directive("ServerAliveInterval", 30);
  text += directive("ServerAliveCountMax", 6);
  text += directive("ControlMaster", "no");
  text += directive("ControlPath", "none");
  return text;
}

}  // namespace

std::string config_path_text(std::string_view path, PathStyle style, Tokens tokens) {
  std::string text = decode_lossy(path);
  if (style == PathStyle::Windows) {
    std::ranges::replace(text, '\\', '/');
  } else {
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool is_escape = text[i] == '\\' && (i + 1 == text.size() ||
                                                 std::string_view("\\'\" ").contains(text[i + 1]));
      if (is_escape) escaped += '\\';
      escaped += text[i];
    }
    text = std::move(escaped);
  }
  return tokens == Tokens::Expanded ? replace_all(text, "%", "%%") : text;
}

std::string quote_config_path(std::string_view path, PathStyle style, Tokens tokens) {
  return quote_config_value(config_path_text(path, style, tokens));
}

std::string render_ssh_host_block(const SshHostBlock& block) {
  check_fields({
      {"alias", block.alias, Field::Address},
      {"host_address", block.host_address, Field::Address},
      {"host_user", block.host_user},
      {"identity_file", block.identity_file.string()},
      {"certificate_file", text_of(block.certificate_file)},
      {"host_key_alias", block.host_key_alias},
      {"host_key_algorithms", block.host_key_algorithms},
      {"managed_known_hosts", block.managed_known_hosts.string()},
  });
  const std::string body = render_body(block, block.port);
  if (block.alias == block.host_address) return fmt::format("Host {}\n{}", block.alias, body);
  return fmt::format("Host {}\n{}{}\nHost {}\n{}", block.alias,
                     directive("HostName", block.host_address), body, block.host_address,
                     render_body(block, std::nullopt));
}

std::string render_proxy_host_block(const ProxyHostBlock& block) {
  check_fields({
      {"alias", block.alias, Field::Address},
      {"user", block.user},
      {"identity_file", block.identity_file.string()},
      {"known_hosts_file", text_of(block.known_hosts_file)},
      {"host_key_alias", block.host_key_alias},
  });
  std::string text = fmt::format("Host {}\n", block.alias);
  text += directive("HostName", "127.0.0.1");
  text += directive("Port", block.port);
  text += directive("User", quote_config_value(block.user));
  text += directive("IdentityFile", quoted_path(block.identity_file));
  text += directive("IdentitiesOnly", "yes");
  text += directive("IdentityAgent", "none");
  text += directive("StrictHostKeyChecking", "yes");
  text += directive("RequestTTY", "no");
  text += directive("ControlMaster", "no");
  text += directive("ControlPath", "none");
  if (block.known_hosts_file) {
    text += directive("UserKnownHostsFile", quoted_path(*block.known_hosts_file));
  }
  if (block.host_key_alias) {
    text += directive("HostKeyAlias", *block.host_key_alias);
    text += directive("GlobalKnownHostsFile", "none");
  }
  return text;
}

}  // namespace tavrin::openssh

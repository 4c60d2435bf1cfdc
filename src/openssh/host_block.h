#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/path.h"
#include "platform/environment.h"

// Stanzas of an ssh_config file. One bad line there breaks every `ssh` that the user runs, so a
// value that cannot be written safely is refused with an `Error` that names its field.
namespace tavrin::openssh {

enum class PathStyle { Windows, Posix };

inline constexpr PathStyle native_path_style =
    platform::this_os == platform::Os::Windows ? PathStyle::Windows : PathStyle::Posix;

/// A file's name as config text, unquoted, that both old and new releases of OpenSSH read back
/// as that file. Since 8.7, OpenSSH takes "\\", "\'" and "\"" for escapes even inside quotes,
/// while older releases keep them; forward slashes mean the same to Windows, and elsewhere a
/// backslash is escaped only where it would be taken for one. `Tokens::Expanded` doubles "%".
enum class Tokens { Expanded, Kept };
std::string config_path_text(std::string_view path, PathStyle style = native_path_style,
                             Tokens tokens = Tokens::Expanded);

/// `config_path_text`, in double quotes when the value needs them. `Tokens::Kept` is for a
/// directive in which no release expands tokens, such as `GlobalKnownHostsFile`.
std::string quote_config_path(std::string_view path, PathStyle style = native_path_style,
                              Tokens tokens = Tokens::Expanded);

/// A remote host, reached by its alias or by its address.
struct SshHostBlock {
  std::string alias;
  std::string host_address;
  std::string host_user;
  Path identity_file;
  std::optional<Path> certificate_file;
  std::optional<std::string> host_key_alias;
  std::optional<std::string> host_key_algorithms;
  Path managed_known_hosts;
  /// For the alias only: the user's own `ssh <address>` keeps its port.
  std::optional<std::uint16_t> port;
  bool include_user_known_hosts = false;
};

std::string render_ssh_host_block(const SshHostBlock& block);

/// Our own SSH server on the loopback interface.
struct ProxyHostBlock {
  std::string alias;
  std::uint16_t port = 0;
  std::string user;
  Path identity_file;
  std::optional<Path> known_hosts_file;
  std::optional<std::string> host_key_alias;
};

std::string render_proxy_host_block(const ProxyHostBlock& block);

}  // namespace tavrin::openssh

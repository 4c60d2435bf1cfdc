#include "config/ssh_config.h"

#include "base/text.h"
#include "config/atomic_file.h"
#include "openssh/host_block.h"
#include "platform/files.h"

namespace tavrin::config {
namespace {

constexpr std::string_view header =
    "# Managed by tavrin — do not edit.\n"
    "# Regenerated on every `tavrin login` or `tavrin up`. Sign out empties this file.\n";

std::string render(const identity::ConfigPaths& paths, openssh::SshHostBlock bouncer) {
  bouncer.alias = bouncer_alias;
  bouncer.include_user_known_hosts = true;
  const std::string bouncer_section = openssh::render_ssh_host_block(bouncer);
  const std::string bridge_block = openssh::render_proxy_host_block({
      .alias = std::string(bridge_alias),
      .port = default_bridge_port,
      .user = bouncer.host_user,
      .identity_file = paths.bridge_client_key,
  });
  return fmt::format("{}\n{}\n{}", header, bouncer_section, bridge_block);
}

std::optional<std::string> first_hostname(std::string_view text) {
  constexpr std::string_view keyword = "HostName";
  for (const std::string_view line : split_lines(text)) {
    const auto words = split_words(line);
    if (words.empty() || !equals_ignoring_case(words.front(), keyword)) continue;
    if (words.size() == 1) break;
    return std::string(trim(trim(line).substr(keyword.size())));
  }
  return std::nullopt;
}

// Windows OpenSSH ends every `ssh` that includes a file others may change, not only ours.
constexpr platform::Readers managed_readers = platform::Readers::Owner;

}  // namespace

std::optional<identity::ConfigHost> gateway_host(const std::optional<GatewayBag>& gateway) {
  if (!gateway || !gateway->enabled || gateway->host_address.empty()) return std::nullopt;
  return identity::ConfigHost{
      .address = gateway->host_address, .user = gateway->host_user, .port = gateway->host_port};
}

std::string render_cert_mode_ssh_config(const identity::ConfigPaths& paths,
                                        const identity::ConfigHost& host) {
  return render(paths, {
                           .host_address = host.address,
                           .host_user = host.user,
                           .identity_file = paths.identity_key,
                           .certificate_file = paths.user_cert,
                           .managed_known_hosts = paths.managed_known_hosts,
                           .port = host.port,
                       });
}

std::string render_key_mode_ssh_config(const identity::ConfigPaths& paths,
                                       const KeyModeHost& host) {
  return render(paths, {
                           .host_address = host.address,
                           .host_user = host.user,
                           .identity_file = host.identity_file,
                           .host_key_alias = std::string(bouncer_alias),
                           .host_key_algorithms = "ssh-ed25519",
                           .managed_known_hosts = host.known_hosts,
                       });
}

Task<> replace_managed_ssh_config(Path managed_ssh_config, std::string text) {
  return write_file_atomic(std::move(managed_ssh_config), std::move(text), managed_readers);
}

Task<> write_managed_ssh_config(identity::ConfigPaths paths, std::string text) {
  const SshConfigFiles files{.user_ssh_config = paths.user_ssh_config,
                             .managed_ssh_config = paths.managed_ssh_config};
  // One step, so that a stop never leaves the file written and the Include that has ssh read it
  // missing.
  co_await update_in_turn(
      {files.managed_ssh_config.parent_path(), files.user_ssh_config.parent_path()},
      [files, text = std::move(text)] {
        write_managed_ssh_config_now(files, text);
        return true;
      });
}

void write_managed_ssh_config_now(const SshConfigFiles& files, std::string_view text) {
  replace_managed_ssh_config_now(files.managed_ssh_config, text);
  install_managed_include(files);
}

void replace_managed_ssh_config_now(const Path& managed_ssh_config, std::string_view text) {
  replace_own_file(managed_ssh_config, text, managed_readers);
}

std::optional<std::string> read_managed_hostname(const Path& managed_ssh_config) {
  try {
    return first_hostname(platform::read_text_file(managed_ssh_config));
  } catch (const IoError&) {
    return std::nullopt;
  }
}

}  // namespace tavrin::config

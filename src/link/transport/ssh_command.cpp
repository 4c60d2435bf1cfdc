#include "link/transport/ssh_command.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "link/error.h"
#include "link/transport/shell.h"
#include "openssh/host_block.h"
#include "platform/environment.h"
#include "platform/process.h"

namespace tavrin::link {
namespace {

using platform::Stdio;
using Args = std::vector<std::string>;

constexpr Duration default_connect_timeout = 15s;

struct Endpoint {
  std::string host;
  /// None for the default port.
  std::optional<std::string> port;
};

Endpoint split_endpoint(std::string_view endpoint) {
  const std::size_t colon = endpoint.rfind(':');
  const std::string_view port = colon == endpoint.npos ? "" : endpoint.substr(colon + 1);
  if (port.empty() || !std::ranges::all_of(port, is_ascii_digit))
    return {.host = std::string(endpoint)};
  return {std::string(endpoint.substr(0, colon)),
          port == "22" ? std::nullopt : std::optional<std::string>(port)};
}

std::string known_hosts_host_pattern(const Endpoint& endpoint) {
  return endpoint.port ? fmt::format("[{}]:{}", endpoint.host, *endpoint.port) : endpoint.host;
}

std::string known_hosts_line(std::string_view pattern, std::string_view key) {
  key = trim(key);
  const bool is_bare = std::ranges::any_of(std::array{"ssh-", "ecdsa-", "sk-", "ssh_"},
                                           [&](const char* type) { return key.starts_with(type); });
  return is_bare ? fmt::format("{} {}\n", pattern, key) : fmt::format("{}\n", key);
}

/// ssh expands "%" in a whole ProxyCommand.
std::string without_tokens(std::string_view text) { return replace_all(text, "%", "%%"); }

/// Not `-i`: ssh looks for the file of that name before it expands tokens, so no spelling of a "%"
/// in it would be found.
std::string identity_file_option(const Path& file) {
  return "IdentityFile=" + openssh::quote_config_path(file.string());
}

void add_option(Args& args, std::string option) {
  args.insert(args.end(), {"-o", std::move(option)});
}

/// The pins go into the global file, whose name no release of ssh expands. It does expand tokens
/// in `UserKnownHostsFile` from 8.4 on, and 8.1, which Windows 10 has, does not, so no spelling of
/// a "%" in the path (as in a user's name) would read alike in both.
std::string known_hosts_option(const platform::TempFile& file) {
  return "GlobalKnownHostsFile=" + openssh::quote_config_path(file.path().string(),
                                                              openssh::native_path_style,
                                                              openssh::Tokens::Kept);
}

/// `user` is "carrier" or "data-bridge".
platform::TempFile write_known_hosts(const CarrierConfig& config, std::string_view user,
                                     std::string_view lines) {
  std::string step = fmt::format("create {} cache dir", user);
  std::string where;
  try {
    if (config.cache_dir) platform::create_directories(*config.cache_dir);
    step = "create managed known_hosts";
    platform::TempFile file(config.cache_dir ? *config.cache_dir : platform::temp_dir(),
                            fmt::format("quandel-{}-known_hosts-", user), "");
    step = "write managed known_hosts";
    where = " at path " + debug_quote(file.path().string());
    platform::File::create(file.path(), platform::Readers::Owner).write(lines);
    return file;
  } catch (const IoError& error) {
    throw StubError::transport(fmt::format("{}: {}{}", step, error, where));
  }
}

CarrierCommand base_command(const SshTarget& target, const CarrierConfig& config) {
  const Duration timeout =
      std::max<Duration>(config.connect_timeout.value_or(default_connect_timeout), 1s);
  Args args{"-o", "BatchMode=yes",          "-o", fmt::format("ConnectTimeout={}", timeout / 1s),
            "-o", "ServerAliveInterval=15", "-o", "ServerAliveCountMax=3"};
  if (target.identity_file) add_option(args, identity_file_option(*target.identity_file));
  if (target.user) args.insert(args.end(), {"-l", *target.user});
  return {.command = {.program = config.ssh_program,
                      .args = std::move(args),
                      .env = {{"SSH_ASKPASS", std::nullopt}, {"DISPLAY", std::nullopt}},
                      .input = Stdio::Pipe,
                      .output = Stdio::Pipe,
                      .error = Stdio::Pipe}};
}

void trust_only(CarrierCommand& carrier, platform::TempFile known_hosts) {
  Args& args = carrier.command.args;
  add_option(args, "StrictHostKeyChecking=yes");
  add_option(args, known_hosts_option(known_hosts));
  add_option(args, "UserKnownHostsFile=/dev/null");
  carrier.known_hosts = std::move(known_hosts);
}

void add_extra_options(Args& args, const CarrierConfig& config) {
  for (const auto& [key, value] : config.extra_options) {
    add_option(args, fmt::format("{}={}", key, value));
  }
}

/// These words go into a ProxyCommand, which a shell reads, without quotes.
void require_plain_word(std::string_view role, std::string_view word) {
  if (word.starts_with('-') || shell_quote(word) != word) {
    throw StubError::transport(fmt::format("gateway hop: invalid {}", role));
  }
}

/// Windows OpenSSH starts a ProxyCommand without a shell, so there the inner ssh splits the line
/// by the C runtime's rules.
std::string proxy_word(std::string_view word) {
  constexpr bool has_shell = openssh::native_path_style == openssh::PathStyle::Posix;
  return without_tokens(has_shell ? shell_quote(word) : platform::quote_argument(word));
}

std::string proxy_command(const SshTarget& target, const GatewayHop& hop,
                          const platform::TempFile& known_hosts) {
  const Endpoint gateway = split_endpoint(hop.gateway_endpoint);
  std::string line = "ProxyCommand=ssh -o BatchMode=yes -o IdentitiesOnly=yes ";
  // Expanded twice: in this line, and by the inner ssh as the name of its identity file.
  if (target.identity_file) {
    line += fmt::format("-o {} ", proxy_word(identity_file_option(*target.identity_file)));
  }
  if (target.user) line += fmt::format("-l {} ", *target.user);
  line += fmt::format("-o StrictHostKeyChecking=yes -o {} -o UserKnownHostsFile=/dev/null ",
                      proxy_word(known_hosts_option(known_hosts)));
  if (gateway.port) line += fmt::format("-p {} ", *gateway.port);
  return line + fmt::format("{} bouncer tunnel --route {}", gateway.host, hop.route_id);
}

void add_gateway_hop(CarrierCommand& carrier, const SshTarget& target,
                     const CarrierConfig& config) {
  const GatewayHop& hop = *config.gateway_hop;
  const Endpoint gateway = split_endpoint(hop.gateway_endpoint);
  if (target.user) require_plain_word("user", *target.user);
  require_plain_word("gateway host", gateway.host);
  require_plain_word("route id", hop.route_id);
  trust_only(
      carrier,
      write_known_hosts(config, "carrier",
                        known_hosts_line(known_hosts_host_pattern(gateway), hop.gateway_host_key) +
                            known_hosts_line(target.host, hop.target_host_key_or_ca)));
  add_option(carrier.command.args, proxy_command(target, hop, *carrier.known_hosts));
}

}  // namespace

CarrierCommand link_carrier_command(const SshTarget& target, const CarrierConfig& config) {
  CarrierCommand carrier = base_command(target, config);
  Args& args = carrier.command.args;
  if (target.port) args.insert(args.end(), {"-p", std::to_string(*target.port)});
  if (config.forward_agent) args.emplace_back("-A");
  if (config.gateway_hop) add_gateway_hop(carrier, target, config);
  add_extra_options(args, config);
  args.insert(args.end(), {target.host, shell_join({"bouncer", "link"})});
  return carrier;
}

CarrierCommand data_bridge_carrier_command(const DataRoute& route, const SshTarget& target,
                                           const CarrierConfig& config) {
  if (route.mode != DataRoute::Mode::GatewayBridge) {
    throw StubError::protocol("data_bridge_carrier_command requires a gateway_bridge descriptor");
  }
  const proto::DataPlaneAccess& access = route.access;
  const Endpoint gateway = split_endpoint(access.gateway_endpoint);
  if (gateway.host.empty() || gateway.host.starts_with('-') ||
      !is_alnum_or(gateway.host, "._-:[]")) {
    throw StubError::transport("data_access: invalid gateway endpoint " +
                               debug_quote(access.gateway_endpoint));
  }

  CarrierCommand carrier = base_command(target, config);
  trust_only(carrier, write_known_hosts(config, "data-bridge",
                                        known_hosts_line(known_hosts_host_pattern(gateway),
                                                         access.gateway_host_key)));
  Args& args = carrier.command.args;
  add_extra_options(args, config);
  if (gateway.port) args.insert(args.end(), {"-p", *gateway.port});
  args.insert(args.end(),
              {gateway.host, shell_join({"bouncer", "data-bridge", "--route", access.route_id})});
  return carrier;
}

}  // namespace tavrin::link

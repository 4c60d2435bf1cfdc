/*
 * Parses one input as several kinds of configuration text, then edits it as an ssh configuration
 * and as a known_hosts list. The parsers may refuse it with an Error; the edits may not, since
 * they run outside may_refuse and an Error there ends the run.
 */
#include "config/bootstrap_string.h"
#include "config/ssh_include.h"
#include "config/tavrin_toml.h"
#include "fuzz.h"
#include "identity/ca/bootstrap.h"
#include "identity/profile/config_toml.h"
#include "identity/profile/connect_target.h"
#include "openssh/known_hosts.h"

namespace tavrin {

void fuzz(std::string_view input) {
  may_refuse([&] {
    const auto record = config::parse_tavrin_toml(input);
    require(config::parse_tavrin_toml(serialize_tavrin_toml(record)) == record);
  });
  may_refuse([&] { return identity::parse_config_toml(input); });
  may_refuse([&] { return config::parse_bootstrap_string(input); });
  may_refuse([&] { return identity::parse_bootstrap_url(input); });
  may_refuse([&] { return identity::parse_connect_target(input); });

  const Path home = "/home/dev";
  const Path managed = home / ".config/vorandel/tavrin/tavrin-ssh.conf";
  config::has_managed_include(input, managed, home);
  require(config::without_managed_include(input, managed, home).size() <= input.size());

  static const auto key = openssh::parse_public_key(
      "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  // Whatever pin the input already holds for the alias, the new one must be the one found.
  require(openssh::find_pinned_key(with_pinned_key(input, "alias", key), "alias") == key);
  const std::string entry = "[127.0.0.1]:2259 " + key.to_openssh();
  const std::string pinned = openssh::with_sole_entry(input, entry).known_hosts;
  // Adding the same entry to its own result must find nothing left to change.
  require(openssh::with_sole_entry(pinned, entry).outcome == openssh::PinOutcome::Unchanged);
}

}  // namespace tavrin

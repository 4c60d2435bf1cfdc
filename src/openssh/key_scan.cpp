#include "openssh/key_scan.h"

#include <chrono>
#include <memory>
#include <optional>

#include <libssh/libssh.h>

#include "async/blocking.h"
#include "async/race.h"
#include "async/tcp.h"
#include "base/scope.h"
#include "base/text.h"

namespace tavrin::openssh {
namespace {

constexpr std::chrono::seconds keyscan_timeout{10};
constexpr std::uint16_t keyscan_port = 22;

/// Blocks. None if the key exchange does not complete, whatever the reason.
std::optional<PublicKey> exchange_keys(const std::string& host, socket_t socket) {
  static const bool initialised = ssh_init() == SSH_OK;
  const std::unique_ptr<ssh_session_struct, decltype(&ssh_free)> owner(ssh_new(), ssh_free);
  ssh_session session = owner.get();
  const auto set = [&](ssh_options_e option, const void* value) {
    return ssh_options_set(session, option, value) == SSH_OK;
  };
  const bool read_user_config = false;
  // This limit only ends an abandoned thread: the scan's own covers the connecting too.
  const long give_up_after = 2 * keyscan_timeout.count();
  // libssh closes the descriptor once it has connected with it, whatever the outcome.
  const bool connected = initialised && session != nullptr &&
                         set(SSH_OPTIONS_PROCESS_CONFIG, &read_user_config) &&
                         set(SSH_OPTIONS_HOST, host.c_str()) && set(SSH_OPTIONS_USER, "keyscan") &&
                         set(SSH_OPTIONS_TIMEOUT, &give_up_after) &&
                         set(SSH_OPTIONS_HOSTKEYS, std::string(ed25519_key_type).c_str()) &&
                         set(SSH_OPTIONS_FD, &socket) && ssh_connect(session) == SSH_OK;
  if (!connected) return std::nullopt;

  ssh_key key = nullptr;
  char* base64 = nullptr;
  const ScopeExit release([&] {
    ssh_string_free_char(base64);
    ssh_key_free(key);
    ssh_disconnect(session);
  });
  if (ssh_get_server_publickey(session, &key) != SSH_OK) return std::nullopt;
  if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) {
    throw KeyscanError(
        KeyscanErrorKind::Ssh,
        fmt::format(
            "libssh keyscan of {} failed: could not encode captured key as OpenSSH text: {}", host,
            ssh_get_error(session)));
  }
  return parse_public_key(fmt::format("{} {}", ed25519_key_type, base64));
}

// libssh would try only one address, and on Windows it does not notice a refusal.
std::optional<PublicKey> fetch_key(const std::string& host) {
  std::optional<PublicKey> key;
  try {
    async::hand_over_connection(host, keyscan_port, [&](std::uintptr_t socket) {
      key = exchange_keys(host, static_cast<socket_t>(socket));
    });
  } catch (const IoError&) {
    return std::nullopt;
  }
  return key;
}

}  // namespace

Task<PublicKey> scan_ed25519_host_key(std::string host) {
  using enum KeyscanErrorKind;
  if (host.starts_with('-')) {
    throw KeyscanError(
        InvalidHost,
        fmt::format("refusing to scan host {}: a host must not begin with '-'", debug_quote(host)));
  }
  auto scan = async::run_unbounded([host] { return fetch_key(host); });
  const auto key = co_await async::with_timeout(keyscan_timeout, std::move(scan));
  if (!key) {
    throw KeyscanError(Timeout,
                       fmt::format("keyscan of {} timed out after {}s — host did not respond", host,
                                   keyscan_timeout.count()));
  }
  if (!*key) {
    throw KeyscanError(NoEd25519, fmt::format("keyscan of {} found no ed25519 host key", host));
  }
  co_return **key;
}

}  // namespace tavrin::openssh

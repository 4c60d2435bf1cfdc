#include "bridge/keys.h"

#include "async/blocking.h"
#include "base/text.h"
#include "config/atomic_file.h"
#include "openssh/private_key.h"
#include "platform/folder_lock.h"

namespace tavrin::bridge {
namespace {

using platform::Readers;

void write_key_file_atomic(const Path& path, std::string_view bytes, Readers readers) {
  const Path temporary = path.with_suffix(".quandel-stub-tmp");
  const ScopeExit tidy([&] { platform::remove_file_quietly(temporary); });
  platform::remove_file(temporary);
  platform::write_file(temporary, bytes, readers);
  platform::rename_replacing(temporary, path);
}

void ensure_proxy_keypair(const Path& private_file, std::string_view comment) {
  const Path public_file = private_file.with_suffix(".pub");
  if (platform::file_status(private_file) && platform::file_status(public_file)) {
    platform::set_readers(private_file, Readers::Owner);
    platform::set_readers(public_file, Readers::Default);
    return;
  }
  // First, so that an interruption leaves no halves of two different pairs.
  platform::remove_file_quietly(public_file);
  const Secret key = openssh::generate_ed25519_private_key(comment);
  write_key_file_atomic(private_file, key.expose(), Readers::Owner);
  write_key_file_atomic(public_file, openssh::public_line_of(key) + '\n', Readers::Default);
}

ProxyKeys load_or_generate(const Path& host_key, const Path& client_key) {
  ensure_proxy_keypair(host_key, "quandel stub ssh proxy host key");
  ensure_proxy_keypair(client_key, "quandel stub ssh proxy client key");

  ProxyKeys keys{.host_key = Secret(platform::read_text_file(host_key))};
  keys.host_public_line = openssh::public_line_of(keys.host_key);
  keys.client_key =
      openssh::parse_public_key(trim(platform::read_text_file(client_key.with_suffix(".pub"))));
  return keys;
}

}  // namespace

Task<ProxyKeys> load_or_generate_proxy_keys(const identity::ConfigPaths& paths) {
  Path host_key = paths.bridge_host_key;
  Path client_key = paths.bridge_client_key;
  const Path directory = host_key.parent_path();
  platform::create_directories(directory);
  // Another process may hold the folder for as long as it likes, which must not hold a worker of
  // the bounded pool.
  platform::FolderLock granted = co_await async::take_lock<platform::FolderLock>(directory);
  co_return co_await async::run_blocking([granted = std::move(granted),
                                          host_key = std::move(host_key),
                                          client_key = std::move(client_key)]() mutable {
    const platform::FolderLock lock = std::move(granted);
    return load_or_generate(host_key, client_key);
  });
}

Task<openssh::PinOutcome> pin_bridge_host_key(Path known_hosts, std::string host_public_line,
                                              std::uint16_t port) {
  const std::string before = platform::read_text_file_if_exists(known_hosts).value_or("");
  const auto [after, outcome] =
      openssh::with_sole_entry(before, fmt::format("[127.0.0.1]:{} {}", port, host_public_line));
  if (after != before) co_await config::replace_user_file(known_hosts, after);
  co_return outcome;
}

}  // namespace tavrin::bridge

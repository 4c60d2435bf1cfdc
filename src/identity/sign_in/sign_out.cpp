#include "identity/sign_in/sign_out.h"

#include <expected>

#include "async/shield.h"
#include "identity/ca/client.h"
#include "identity/error.h"
#include "identity/http/client.h"
#include "identity/log.h"
#include "identity/token/revocation.h"
#include "openssh/tools.h"

namespace tavrin::identity {
namespace {

Task<std::optional<platform::FileLock>> try_triple_lock(const SshTriple& triple) {
  try {
    co_return co_await acquire_triple_lock(triple);
  } catch (const IdentityError& error) {
    sign_out_log.warn(
        "could not open the SSH-triple lock; signing out unlocked so the token teardown still "
        "runs",
        {{"error", error}});
    co_return std::nullopt;
  }
}

void remove_managed_file(const Path& file, SignOutReport& report) {
  try {
    if (!platform::remove_file(file)) return;
  } catch (const IoError& error) {
    if (!platform::file_exists(file)) return;
    throw IdentityError::internal(fmt::format("failed to remove {}: {}", file, error));
  }
  sign_out_log.info("removed managed file", {{"step", "removed"}, {"path", file}});
  report.removed.push_back(file);
}

/// `ssh-add -d`, and a second for the files, whose removal waits for nothing.
constexpr Duration key_removal_time_limit = openssh::agent_time_limit + 1s;

Task<std::expected<SignOutReport, IdentityError>> remove_keys_under(
    [[maybe_unused]] std::optional<platform::FileLock> lock, SshTriple triple) {
  SignOutReport report;
  std::vector files{triple.certificate};
  if (holds_foreign_key(triple)) {
    sign_out_log.warn("sign-out: leaving a key pair that was not created by Vorandel in place",
                      {{"path", triple.public_key}});
  } else {
    report.agent = co_await ssh_add_delete(triple);
    files.insert(files.end(), {triple.public_key, triple.private_key});
  }
  std::optional<IdentityError> failure;
  try {
    for (const Path& file : files) remove_managed_file(file, report);
  } catch (const IdentityError& error) {
    failure = error;
  }
  sweep_stale_staging(staging_path(triple));
  if (failure) co_return std::unexpected(*failure);
  co_return report;
}

/// Runs to its end once begun, so that a stop never leaves on the disk a key that the agent forgot.
Task<std::expected<SignOutReport, IdentityError>> remove_keys(const SshTriple& triple) {
  auto lock = co_await try_triple_lock(triple);
  co_return co_await async::shield({"the key is removed", key_removal_time_limit},
                                   remove_keys_under(std::move(lock), triple));
}

/// None also when it could not be deleted: a token that stays is not revoked.
Task<std::optional<StoredToken>> take_token([[maybe_unused]] platform::FileLock lock) {
  std::string_view failure = "sign-out: could not read the token keystore";
  try {
    auto stored = co_await load_token();
    failure = "sign-out: could not delete the local token slot";
    if (stored) co_await delete_token();
    co_return stored;
  } catch (const IdentityError& error) {
    sign_out_log.warn(failure, {{"error", error}});
    co_return std::nullopt;
  }
}

Task<Revocation> revoke(const ConfigPaths& paths, const StoredToken& stored) {
  std::string_view failure = "not enrolled / unreadable config";
  try {
    const IdentityProfile profile = load_identity_profile(paths);
    failure = "could not build identity-service client";
    const CaClient ca = profile_http_client(profile);
    failure = "could not reach the identity service";
    const auto provisioners = co_await fetch_provisioners(ca);
    // Only the list tells how many providers a token that names no client is looked for at. It
    // waits for the inner step, which can therefore borrow from it.
    co_return co_await async::shield(
        {"the sign-in is revoked at the provider", revocation_time_limit(provisioners, stored)},
        revoke_stored_token(provisioners, stored, profile.config.default_provisioner));
  } catch (const IdentityError& error) {
    co_return {Revocation::NotAttempted, fmt::format("{}: {}", failure, error)};
  }
}

void log_revocation(const Revocation& revocation) {
  switch (revocation.outcome) {
    case Revocation::Revoked:
      return sign_out_log.info("refresh token revoked at the IdP", {{"step", "token_revoke"}});
    case Revocation::NoEndpoint:
      return sign_out_log.info(
          "sign-out: IdP exposes no revocation endpoint; token wiped locally only");
    case Revocation::NotAttempted:
      return sign_out_log.warn("sign-out: refresh token not revoked at the IdP",
                               {{"reason", revocation.detail}});
    case Revocation::Failed:
      return sign_out_log.warn("sign-out: refresh-token revocation failed",
                               {{"error", revocation.detail}});
  }
}

/// Reading and emptying the slot; the list of provisioners; and the discovery of the one that a
/// sign-in's token names, then its revocation. An older token that names none is looked for at
/// every provider, a step of its own once the list is known.
constexpr Duration token_teardown_time_limit = 2 * keyring_time_limit + 3 * request_time_limit;

Task<> tear_down_token(ConfigPaths paths, platform::FileLock lock) {
  if (const auto stored = co_await take_token(std::move(lock))) {
    log_revocation(co_await revoke(paths, *stored));
  }
}

/// Once the slot is empty nothing else can revoke the token, so a stop waits until it has been
/// tried.
Task<> sign_out_token(const ConfigPaths& paths) {
  std::optional<platform::FileLock> lock;
  std::string_view failure = "sign-out: could not access the OS keystore";
  try {
    ensure_keystore();
    failure = "sign-out: could not take the token refresh lock";
    lock.emplace(co_await acquire_refresh_lock());
  } catch (const IdentityError& error) {
    co_return sign_out_log.warn(failure, {{"error", error}});
  }
  co_await async::shield({"the sign-in is revoked at the provider", token_teardown_time_limit},
                         tear_down_token(paths, std::move(*lock)));
}

}  // namespace

Task<SignOutReport> sign_out(ConfigPaths paths, SshTriple triple) {
  auto report = co_await remove_keys(triple);
  co_await sign_out_token(paths);
  if (!report) throw report.error();
  co_return std::move(*report);
}

}  // namespace tavrin::identity

#include "identity/sign_in/sign_out.h"

#include <expected>

#include "async/shield.h"
#include "identity/ca/client.h"
#include "identity/error.h"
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

/// Where a token that leaves the slot is revoked: the provisioners, or why it cannot be.
struct RevocationPlan {
  std::expected<std::vector<OidcProvisioner>, std::string> provisioners;
  std::optional<std::string> preferred_name;
};

Task<RevocationPlan> plan_revocation(const ConfigPaths& paths) {
  std::string_view failure = "not enrolled / unreadable config";
  RevocationPlan plan{.provisioners = std::unexpected("")};
  try {
    const IdentityProfile profile = load_identity_profile(paths);
    plan.preferred_name = profile.config.default_provisioner;
    failure = "could not build identity-service client";
    const CaClient ca = profile_http_client(profile);
    failure = "could not reach the identity service";
    plan.provisioners = co_await fetch_provisioners(ca);
  } catch (const IdentityError& error) {
    plan.provisioners = std::unexpected(fmt::format("{}: {}", failure, error));
  }
  co_return plan;
}

/// The token in the slot, read under the lock that every change of the slot takes; none also when
/// that fails, as a token that cannot be read cannot be revoked.
Task<std::optional<StoredToken>> read_token(const platform::FileLock& /*lock*/) {
  try {
    co_return co_await load_token();
  } catch (const IdentityError& error) {
    sign_out_log.warn("sign-out: could not read the token keystore", {{"error", error}});
    co_return std::nullopt;
  }
}

Task<std::optional<platform::FileLock>> take_refresh_lock() {
  std::string_view failure = "sign-out: could not access the OS keystore";
  try {
    ensure_keystore();
    failure = "sign-out: could not take the token refresh lock";
    co_return co_await acquire_refresh_lock();
  } catch (const IdentityError& error) {
    sign_out_log.warn(failure, {{"error", error}});
    co_return std::nullopt;
  }
}

/// Only when a token is there to revoke. The list is asked for before anything changes, so that a
/// stop while the identity service answers leaves the sign-in whole, and so that the step that
/// empties the slot knows how long its revocation can take.
Task<std::optional<RevocationPlan>> prepare_token_teardown(const ConfigPaths& paths) {
  {
    auto lock = co_await take_refresh_lock();
    if (!lock || !co_await read_token(*lock)) co_return std::nullopt;
  }
  co_return co_await plan_revocation(paths);
}

Task<Revocation> revoke(const RevocationPlan& plan, const StoredToken& stored) {
  if (!plan.provisioners) co_return {Revocation::NotAttempted, plan.provisioners.error()};
  co_return co_await revoke_stored_token(*plan.provisioners, stored, plan.preferred_name);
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

/// False when the token stays in the slot.
Task<bool> empty_slot([[maybe_unused]] platform::FileLock lock) {
  try {
    co_await delete_token();
    co_return true;
  } catch (const IdentityError& error) {
    sign_out_log.warn("sign-out: could not delete the local token slot", {{"error", error}});
    co_return false;
  }
}

/// A token that stays in the slot is not revoked. One that has left it is revoked with no lock
/// held, as the provider may take its time.
Task<> delete_and_revoke(platform::FileLock lock, StoredToken stored, RevocationPlan plan) {
  if (co_await empty_slot(std::move(lock))) log_revocation(co_await revoke(plan, stored));
}

/// Emptying the slot, and the revocation: the discovery of the provisioner that the token names,
/// or of every one for an older token that names none, and then the request.
Duration teardown_time_limit(const RevocationPlan& plan, const StoredToken& stored) {
  if (!plan.provisioners) return keyring_time_limit;
  return keyring_time_limit + revocation_time_limit(*plan.provisioners, stored);
}

/// The token is read again under the lock, as another process may have rotated it meanwhile. Once
/// the slot is empty nothing else can revoke the token, so a stop waits until it has been tried.
Task<> tear_down_token(RevocationPlan plan) {
  auto lock = co_await take_refresh_lock();
  if (!lock) co_return;
  auto stored = co_await read_token(*lock);
  if (!stored) co_return;
  const Duration at_most = teardown_time_limit(plan, *stored);
  co_await async::shield({"the sign-in is revoked at the provider", at_most},
                         delete_and_revoke(std::move(*lock), std::move(*stored), std::move(plan)));
}

}  // namespace

Task<SignOutReport> sign_out(ConfigPaths paths, SshTriple triple) {
  auto teardown = co_await prepare_token_teardown(paths);
  auto report = co_await remove_keys(triple);
  if (teardown) co_await tear_down_token(std::move(*teardown));
  if (!report) throw report.error();
  co_return std::move(*report);
}

}  // namespace tavrin::identity

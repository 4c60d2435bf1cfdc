/*
 * Makes a new SSH key, has the CA certify it and installs both in place of the old files.
 * `mint_certificate` takes the triple lock, generates the key into staging paths, requests the
 * certificate and runs `install`. A `Staging` object carries the lock and the staged files through
 * these steps by move, so if one fails between generation and promotion, its destructor clears up.
 * The old files are first touched in `promote_triple`, after the certificate has been issued and
 * written.
 */
#include "identity/sign_in/mint.h"

#include <optional>

#include "async/shield.h"
#include "identity/error.h"
#include "identity/http/client.h"
#include "identity/log.h"
#include "identity/profile/trust_file.h"
#include "identity/sign_in/key_triple.h"
#include "openssh/known_hosts.h"
#include "openssh/tools.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace tavrin::identity {
namespace {

/// The triple lock and the staged key, from the key's generation on. Released before the key has
/// been promoted, it removes the staged files, then lets go of the lock.
class Staging {
 public:
  Staging(platform::FileLock lock, SshTriple files, openssh::PublicKey key)
      : lock_(std::move(lock)), files_(std::move(files)), key_(std::move(key)) {}
  // Moving an `optional` leaves the source engaged, so `exchange` empties it; otherwise the
  // moved-from object's destructor would delete the files that the new owner still needs.
  Staging(Staging&& other) noexcept
      : lock_(std::move(other.lock_)),
        files_(std::exchange(other.files_, std::nullopt)),
        key_(std::move(other.key_)) {}
  Staging& operator=(Staging&&) = delete;
  ~Staging() {
    if (files_) remove_orphans(*files_);
  }

  // Not to be called after `promoted`, which empties the optional.
  const SshTriple& files() const { return *files_; }
  const openssh::PublicKey& key() const { return key_; }
  void promoted() { files_.reset(); }

 private:
  // Members are destroyed after the destructor's body has run, so the lock is still held while the
  // staged files are removed.
  platform::FileLock lock_;
  std::optional<SshTriple> files_;
  openssh::PublicKey key_;
};

/// A failure leaves the staged files for the next sweep.
Task<Staging> generate_staged_key(platform::FileLock lock, SshTriple staged) {
  // Done only under the lock, as the staging paths are the same for every run on this triple and
  // could otherwise be those of a sign-in in progress.
  sweep_stale_staging(staged);
  sign_in_log.info("generating ed25519 keypair (staged)",
                   {{"step", "keypair_generation"}, {"path", staged.private_key}});
  try {
    openssh::PublicKey key = co_await openssh::generate_ssh_keypair(
        staged.private_key, std::string(managed_key_comment));
    co_return Staging(std::move(lock), std::move(staged), std::move(key));
  } catch (const Error& error) {
    throw IdentityError::io(error.message());
  }
}

Task<openssh::Certificate> request_certificate(const MintRequest& request,
                                               const openssh::PublicKey& key) {
  sign_in_log.info("POST /ssh/sign", {{"step", "signing"}, {"url", request.ca.service_url}});
  return sign_ssh_certificate(request.ca, {.id_token = request.id_token.clone(),
                                           .public_key = key,
                                           .key_id = request.email,
                                           .principals = {request.ssh_principal, request.email}});
}

void write_certificate(const openssh::Certificate& certificate, const Path& file) {
  sign_in_log.info("writing cert", {{"step", "writing_cert"}, {"path", file}});
  // The text goes to a transient file that is then renamed, so `file` does not hold half a
  // certificate if the write fails; the process id, as in `.tmp.4242`, keeps two processes apart.
  const Path transient = file.with_suffix(fmt::format(".tmp.{}", platform::process_id()));
  try {
    platform::write_file(transient, certificate.to_openssh() + '\n');
    platform::rename_replacing(transient, file);
  } catch (const IoError& error) {
    platform::remove_file_quietly(transient);
    throw io_error_with_context("writing cert to", file, error);
  }
}

Task<> refresh_known_hosts(const CaClient& ca, const ConfigPaths& paths) {
  constexpr std::string_view step = "refreshing_known_hosts";
  sign_in_log.info("fetching /ssh/roots", {{"step", step}});
  // The new key is in place by now, so an `IdentityError` here must not turn a finished mint into
  // a failure.
  try {
    const auto authorities = co_await fetch_ssh_host_ca_keys(ca);
    write_trust_file_atomic(paths.home_anchor, paths.known_hosts_file(),
                            openssh::host_ca_known_hosts_line(authorities));
  } catch (const IdentityError& error) {
    sign_in_log.warn("known_hosts refresh failed; existing file unchanged",
                     {{"step", step}, {"error", error}});
  }
}

/// `ssh-add -d` of the old key, six renames (the certificate's, the old key's aside, the three of
/// the promotion and known_hosts') and /ssh/roots.
constexpr Duration install_time_limit =
    openssh::agent_time_limit + 6 * platform::rename_time_limit + request_time_limit;

/// What a certified key is put in place with.
struct Installation {
  // Owned copies, unlike the references in `MintRequest`, since the shielded installation may go
  // on after the caller has been cancelled and its objects are gone.
  CaClient ca;
  ConfigPaths paths;
  SshTriple triple;
  std::string email;
};

Task<> install(Staging staging, openssh::Certificate certificate, Installation to) {
  write_certificate(certificate, staging.files().certificate);
  // If one of the renames fails, `promoted` is not reached and the staged files that remain are
  // removed.
  co_await promote_triple(staging.files(), to.triple);
  staging.promoted();
  co_await refresh_known_hosts(to.ca, to.paths);
  sign_in_log.info("cert mint complete", {{"step", "done"}, {"email", to.email}});
}

}  // namespace

Task<openssh::Certificate> mint_certificate(MintRequest request) {
  auto lock = co_await acquire_triple_lock(request.triple);
  // Asked under the lock, so that another sign-in cannot change the files between this answer and
  // the promotion.
  refuse_foreign_key(request.triple);
  Staging staging =
      co_await async::shield({"the new key is made", openssh::keygen_time_limit},
                             generate_staged_key(std::move(lock), staging_path(request.triple)));
  openssh::Certificate certificate = co_await request_certificate(request, staging.key());
  // `certificate` is copied, not moved, because it is also the return value.
  co_await async::shield({"the new key is in place", install_time_limit},
                         install(std::move(staging), certificate,
                                 {.ca = request.ca,
                                  .paths = request.paths,
                                  .triple = request.triple,
                                  .email = request.email}));
  co_return certificate;
}

}  // namespace tavrin::identity

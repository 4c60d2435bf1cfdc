#include "identity/sign_in/mint.h"

#include "base/scope.h"
#include "identity/log.h"
#include "identity/profile/trust_file.h"
#include "identity/sign_in/cancel.h"
#include "identity/sign_in/key_triple.h"
#include "openssh/known_hosts.h"
#include "openssh/tools.h"
#include "platform/environment.h"

namespace tavrin::identity {
namespace {

Task<openssh::PublicKey> generate_staged_key(const SshTriple& staged) {
  sweep_stale_staging(staged);
  sign_in_log.info("generating ed25519 keypair (staged)",
                   {{"step", "keypair_generation"}, {"path", staged.private_key}});
  try {
    co_return co_await openssh::generate_ssh_keypair(staged.private_key,
                                                     std::string(managed_key_comment));
  } catch (const Error& error) {
    throw IdentityError::io(error.message());
  }
}

Task<openssh::Certificate> request_certificate(const MintRequest& request, openssh::PublicKey key) {
  sign_in_log.info("POST /ssh/sign", {{"step", "signing"}, {"url", request.ca.service_url}});
  return or_cancel(
      sign_ssh_certificate(request.ca, {.id_token = request.id_token.clone(),
                                        .public_key = std::move(key),
                                        .key_id = request.email,
                                        .principals = {request.ssh_principal, request.email}}),
      request.cancel);
}

void write_certificate(const openssh::Certificate& certificate, const Path& file) {
  sign_in_log.info("writing cert", {{"step", "writing_cert"}, {"path", file}});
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
  try {
    const auto authorities = co_await fetch_ssh_host_ca_keys(ca);
    write_trust_file_atomic(paths.home_anchor, paths.known_hosts_file(),
                            openssh::host_ca_known_hosts_line(authorities));
  } catch (const IdentityError& error) {
    sign_in_log.warn("known_hosts refresh failed; existing file unchanged",
                     {{"step", step}, {"error", error}});
  }
}

}  // namespace

Task<openssh::Certificate> mint_certificate(MintRequest request) {
  const auto lock = co_await acquire_triple_lock(request.triple, request.cancel);
  refuse_foreign_key(request.triple);
  const SshTriple staged = staging_path(request.triple);
  const openssh::PublicKey key = co_await generate_staged_key(staged);

  ScopeExit roll_back([&] { remove_orphans(staged); });
  openssh::Certificate certificate = co_await request_certificate(request, key);
  write_certificate(certificate, staged.certificate);
  co_await promote_triple(staged, request.triple);
  roll_back.dismiss();

  co_await refresh_known_hosts(request.ca, request.paths);
  sign_in_log.info("cert mint complete", {{"step", "done"}, {"email", request.email}});
  co_return certificate;
}

}  // namespace tavrin::identity

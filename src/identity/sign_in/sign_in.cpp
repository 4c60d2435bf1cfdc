/*
 * Runs a whole sign-in, from the provisioner list to an installed SSH certificate. `sign_in` picks
 * a provider and gives it to an `Authentication`, which opens the browser, waits for the redirect,
 * trades the code for tokens and verifies the id token. Its `secrets_` tie these steps together,
 * from the URL to the checks of state and nonce. Only claims that passed verification reach the
 * keystore and the certificate request. The key files come last, so a failure before that leaves
 * the old key in place.
 */
#include "identity/sign_in/sign_in.h"

#include "async/shield.h"
#include "identity/ca/client.h"
#include "identity/log.h"
#include "identity/sign_in/authorization.h"
#include "identity/sign_in/id_token.h"
#include "identity/sign_in/key_triple.h"
#include "identity/sign_in/loopback.h"
#include "identity/sign_in/mint.h"
#include "identity/sign_in/retention.h"
#include "identity/token/endpoint.h"
#include "identity/token/revocation.h"
#include "logging/redaction.h"

namespace tavrin::identity {
namespace {

// Held in minutes because the log prints its `count()`: 5 goes out as `timeout_minutes`.
constexpr std::chrono::minutes callback_time_limit = 5min;

void log_step(std::string_view step, std::string_view message, logging::Fields fields = {}) {
  fields.insert(fields.begin(), {"step", step});
  sign_in_log.info(message, fields);
}

/// The user's proof of who they are, from one provider to one of its clients.
class Authentication {
 public:
  // Keeps references only, so the options, the provider and the client have to outlive the object;
  // in `sign_in` they live in the coroutine's frame or in the shared list.
  Authentication(const SignInOptions& options, const OidcMetadata& provider,
                 const OauthClient& client)
      : options_(options), provider_(provider), client_(client) {}

  Task<ExchangedTokens> obtain_tokens() const {
    log_step("loopback_bind", "binding loopback callback listener");
    // Bound before the URL is built, because the redirect URI carries the port that the system
    // chose.
    async::TcpListener listener = bind_loopback_listener();
    const std::string redirect_uri = redirect_uri_for(listener);
    log_step("loopback_bind", "loopback bound", {{"redirect_uri", redirect_uri}});
    if (options_.retain) co_await probe_keystore();
    open_browser(redirect_uri);
    const Secret code = co_await await_code(std::move(listener));
    co_return co_await exchange(code, redirect_uri);
  }

  Task<VerifiedClaims> verify(const Secret& id_token) const {
    log_step("jwks_verify", "fetching JWKS", {{"url", provider_.jwks_uri}});
    const JwkSet keys = co_await fetch_jwks(provider_.jwks_uri);
    VerifiedClaims claims = verify_id_token(id_token.expose(), keys,
                                            {.issuer = provider_.issuer,
                                             .client_id = client_.id,
                                             .nonce = secrets_.nonce,
                                             .now = wall_now()});
    log_step("jwks_verify", "id_token verified", {{"email", claims.email}});
    co_return claims;
  }

 private:
  void open_browser(std::string_view redirect_uri) const {
    const std::string url = authorization_url({.provider = provider_,
                                               .client_id = client_.id,
                                               .redirect_uri = redirect_uri,
                                               .secrets = secrets_,
                                               .retain = options_.retain});
    // Logged before the opener runs, so the URL is there to copy even if the opener throws.
    log_step("open_browser",
             "delegating to browser-opener callback (copy this URL if the browser doesn't open): " +
                 url);
    options_.open_browser(url);
    log_step("open_browser", "browser-opener returned ok");
  }

  Task<Secret> await_code(async::TcpListener listener) const {
    log_step("awaiting_callback", "waiting for browser callback",
             {{"timeout_minutes", callback_time_limit.count()}});
    AuthorizationResponse response =
        co_await await_callback(std::move(listener), callback_time_limit);
    // Compared before the code is used: a response with another state does not belong to the
    // request made here.
    if (response.state != secrets_.state) throw IdentityError::auth(AuthErrorKind::StateMismatch);
    logging::register_secret(response.code.expose());
    log_step("awaiting_callback", "callback received");
    co_return std::move(response.code);
  }

  Task<ExchangedTokens> exchange(const Secret& code, std::string_view redirect_uri) const {
    log_step("token_exchange", "exchanging authorization code",
             {{"endpoint", provider_.token_endpoint}});
    // OAuth has the provider compare the `redirect_uri` and the verifier with what the
    // authorization request announced, so both must be the values used for the URL.
    const CodeGrant grant{
        .code = code, .code_verifier = secrets_.code_verifier, .redirect_uri = redirect_uri};
    ExchangedTokens tokens =
        co_await exchange_authorization_code(provider_.token_endpoint, client_, grant);
    // A provider may grant a refresh token unasked; without `retain` it is dropped here and goes
    // no further.
    if (!options_.retain) tokens.refresh_token.reset();
    logging::register_secret(tokens.id_token.expose());
    if (tokens.refresh_token) logging::register_secret(tokens.refresh_token->expose());
    co_return tokens;
  }

  const SignInOptions& options_;
  const OidcMetadata& provider_;
  const OauthClient& client_;
  // Drawn once for each object, so one `Authentication` stands for one attempt; a second draw
  // would fail the state and nonce checks.
  AuthorizationSecrets secrets_ = AuthorizationSecrets::draw();
};

Task<std::vector<OidcProvisioner>> list_provisioners(const CaClient& ca) {
  log_step("discovery", "fetching OIDC provisioners", {{"url", ca.service_url}});
  return fetch_provisioners(ca);
}

Task<OidcMetadata> discover_provider(const OidcProvisioner& chosen) {
  log_step("discovery", "selected provisioner",
           {{"provisioner", chosen.name}, {"client_id_handle", short_handle(chosen.client.id)}});
  log_step("discovery", "fetching OIDC metadata", {{"endpoint", chosen.configuration_endpoint}});
  OidcMetadata provider = co_await discover_oidc_metadata(chosen.configuration_endpoint);
  log_step("discovery", "OIDC metadata ok", {{"issuer", provider.issuer}});
  co_return provider;
}

}  // namespace

Task<SignInOutcome> sign_in(SignInOptions options) {
  // Refused early, before any network traffic or browser; `mint_certificate` asks again under the
  // lock, as the files may have changed by then.
  refuse_foreign_key(options.triple);
  const IdentityProfile profile = load_identity_profile(options.paths);
  const CaClient ca = profile_http_client(profile);
  // The caller's choice wins over the profile's default; if neither is set, `name` is empty and
  // `choose_oidc_provisioner` decides.
  const auto name = options.provisioner ? options.provisioner : profile.config.default_provisioner;
  // Shared with the revocation of a superseded identity, which may outlive the sign-in.
  const auto candidates =
      std::make_shared<const std::vector<OidcProvisioner>>(co_await list_provisioners(ca));
  // Refers into `candidates`, which therefore has to live until the result is built.
  const OidcProvisioner& chosen = choose_oidc_provisioner(*candidates, name);
  const OidcMetadata provider = co_await discover_provider(chosen);

  const Authentication authentication(options, provider, chosen.client);
  ExchangedTokens tokens = co_await authentication.obtain_tokens();
  const VerifiedClaims claims = co_await authentication.verify(tokens.id_token);

  if (options.retain) {
    // A missing refresh token is passed as an empty `Secret`, which `store_under_lock` takes for
    // none granted.
    auto superseded = co_await retain_session(
        {.issuer = provider.issuer,
         .subject = claims.subject,
         .email = claims.email,
         .client_id = chosen.client.id,
         .refresh_token = std::move(tokens.refresh_token).value_or(Secret())});
    if (superseded) {
      // Worked out in a statement of its own because the next one moves the token away.
      const Duration at_most = revocation_time_limit(*candidates, *superseded);
      co_await async::shield({"the previous identity's sign-in is revoked", at_most},
                             revoke_superseded(candidates, std::move(*superseded), name));
    }
  }

  // `MintRequest` holds references to objects in this frame, which stay valid because the task is
  // awaited here.
  auto certificate = co_await mint_certificate({.ca = ca,
                                                .paths = options.paths,
                                                .triple = options.triple,
                                                .id_token = tokens.id_token,
                                                .email = claims.email,
                                                .ssh_principal = options.ssh_principal});
  co_return {.email = claims.email,
             .provisioner = chosen.name,
             .provider = provider,
             .certificate = std::move(certificate)};
}

}  // namespace tavrin::identity

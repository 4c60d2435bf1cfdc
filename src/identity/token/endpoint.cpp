#include "identity/token/endpoint.h"

#include "identity/http/excerpt.h"
#include "identity/http/form.h"
#include "identity/http/reply.h"
#include "identity/secret_record.h"
#include "logging/log.h"

namespace tavrin::identity {
namespace {

constexpr logging::Logger logger("quandel_identity_core::token_exchange");

/// The time limit runs on a clock that stands still while the machine sleeps. The wall clock does
/// not, so a longer wait on it means that we were suspended.
constexpr Duration longest_waking_refresh = 2 * refresh_time_limit;

HttpPost form_post(std::vector<FormPair> pairs, const OauthClient& client) {
  if (!client.secret.empty()) pairs.emplace_back("client_secret", client.secret.expose());
  return {.content_type = "application/x-www-form-urlencoded", .body = Secret(encode_form(pairs))};
}

auto read_token_reply(const HttpResponse& response, std::string_view label, auto parse) {
  if (response.is_success()) return decode_reply(response, label, parse);
  const std::string_view body = response.body.expose();
  if (response.is_client_error()) throw oauth_error_from_body(body);
  throw IdentityError::service_error(
      response.status, sanitize_bytes_excerpt(fmt::format("{}: {}", response.url, body)));
}

SecretRecord token_record(std::string_view json) {
  return {json, {"id_token", "access_token", "refresh_token", "expires_in"}};
}

}  // namespace

ExchangedTokens parse_token_response(std::string_view json) {
  const SecretRecord record = token_record(json);
  record.optional_secret("access_token");
  record.fields().optional<std::uint64_t>("expires_in");
  return {.id_token = record.secret("id_token"),
          .refresh_token = record.optional_secret("refresh_token")};
}

RefreshedTokens parse_refresh_response(std::string_view json) {
  const SecretRecord record = token_record(json);
  record.optional_secret("id_token");
  return {.access_token = record.secret("access_token"),
          .refresh_token = record.optional_secret("refresh_token"),
          .expires_in = record.fields().optional<std::uint64_t>("expires_in")};
}

IdentityError oauth_error_from_body(std::string_view body) {
  try {
    const Json document = parse_json(body, {"error", "error_description"});
    const JsonObject fields(document);
    auto description = fields.optional<std::string>("error_description");
    if (description) description = sanitize_bytes_excerpt(*description);
    return IdentityError::oauth_token_error(
        sanitize_bytes_excerpt(fields.required<std::string>("error"), code_excerpt_bytes),
        description);
  } catch (const Error&) {
    return IdentityError::auth(AuthErrorKind::OauthTokenErrorRaw, sanitize_bytes_excerpt(body));
  }
}

IdentityError unanswered_refresh(const HttpError& error, Duration waited) {
  if (error.kind() == HttpErrorKind::NotSent) return IdentityError::network(error.message());
  if (waited <= longest_waking_refresh) return IdentityError::network_in_doubt(error.message());
  logger.warn(
      fmt::format("the redeem spent {}s of wall-clock against a {}s timeout, so this process was "
                  "suspended while it was on the wire; NOT replaying the refresh token (its "
                  "rotation grace lapsed while nothing was running, and a replay past that is what "
                  "reuse detection revokes a family for) and leaving the retained slot intact",
                  waited / 1s, refresh_time_limit.count()),
      {{"step", "token_refresh"}});
  return IdentityError::network_in_doubt_suspended(error.message());
}

Task<ExchangedTokens> exchange_authorization_code(std::string endpoint, const OauthClient& client,
                                                  CodeGrant grant) {
  HttpPost post = form_post({{"grant_type", "authorization_code"},
                             {"code", grant.code.expose()},
                             {"redirect_uri", grant.redirect_uri},
                             {"client_id", client.id},
                             {"code_verifier", grant.code_verifier.expose()}},
                            client);
  const HttpResponse response = co_await fetch({.url = endpoint, .post = std::move(post)});
  co_return read_token_reply(response, "token response", parse_token_response);
}

Task<RefreshedTokens> redeem_refresh_token(std::string endpoint, const OauthClient& client,
                                           const Secret& refresh_token) {
  HttpPost post = form_post({{"grant_type", "refresh_token"},
                             {"refresh_token", refresh_token.expose()},
                             {"client_id", client.id}},
                            client);
  const WallTime sent = wall_now();
  try {
    const HttpResponse response = co_await send_request(
        {.url = endpoint, .post = std::move(post), .time_limit = refresh_time_limit});
    co_return read_token_reply(response, "refresh response", parse_refresh_response);
  } catch (const HttpError& error) {
    throw unanswered_refresh(error, wall_now() - sent);
  }
}

Task<> revoke_refresh_token(std::string endpoint, const OauthClient& client,
                            const Secret& refresh_token) {
  HttpPost post = form_post({{"token", refresh_token.expose()},
                             {"token_type_hint", "refresh_token"},
                             {"client_id", client.id}},
                            client);
  const HttpResponse response = co_await fetch({.url = endpoint, .post = std::move(post)});
  if (response.is_client_error()) throw oauth_error_from_body(response.body.expose());
  require_success(response);
}

}  // namespace tavrin::identity

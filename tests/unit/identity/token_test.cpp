/*
 * Tests how replies from an identity provider are read and how failures to get one are classified.
 * Parsing and checking are separate steps for the discovery document: parse_oidc_metadata_json
 * settles its shape, and check_oidc_metadata then insists on HTTPS endpoints. Token replies are
 * parsed without repeating their content in errors, whereas refusals are quoted after being
 * cleaned and shortened. The kind of error finally decides whether is_transient allows another
 * attempt.
 */
#include "identity/token/access.h"
#include "identity/token/discovery.h"
#include "identity/token/endpoint.h"
#include "support/support.h"

namespace tavrin::identity {
namespace {

using test::error_of;
using testing::HasSubstr;

// `members` follows three valid fields, so a case can leave out a required field or repeat one
// that is already there.
OidcMetadata document(std::string_view members) {
  return parse_oidc_metadata_json(fmt::format(
      R"({{"issuer":"https://idp","authorization_endpoint":"https://a","token_endpoint":"https://t",{}}})",
      members));
}

TEST(Discovery, RefusesMalformedDocumentsAndPlainEndpoints) {
  const std::pair<const char*, std::string_view> cases[] = {
      {R"("jwks_uri":"https://j","revocation_endpoint":null,"x":1,"x":{"issuer":1,"issuer":2})",
       test::no_error},
      {R"("x":1)", "missing field `jwks_uri`"},
      {R"("jwks_uri":"https://j","issuer":"https://idp")", "duplicate field `issuer`"},
      {R"("jwks_uri":"https://j","scopes_supported":null)", "in field `scopes_supported`"},
      {R"("jwks_uri":"HTTPS://j","revocation_endpoint":"")",
       "jwks_uri must use HTTPS, got: HTTPS://j"},
      {R"("jwks_uri":"https://j","revocation_endpoint":"")", "revocation_endpoint must use HTTPS"},
  };
  for (const auto& [members, complaint] : cases) {
    EXPECT_THAT(error_of([&] { check_oidc_metadata(document(members), "https://idp"); }),
                HasSubstr(complaint));
  }
  for (const char* const value : {"22", R"("")", R"("*")"}) {
    // A bad gateway value does not fail the document; its error is kept in the field for whoever
    // needs the gateway. The empty jwks_uri passes because parsing alone does not check endpoints.
    const auto provider =
        document(fmt::format(R"("jwks_uri":"","vorandel_ssh_gateway":{})", value));
    EXPECT_TRUE(provider.gateway.error().is(GatewayClaimErrorKind::GatewayValueInvalid));
  }
}

TEST(TokenEndpoint, MalformedRepliesAreRefusedWithoutBeingQuoted) {
  // A null refresh_token counts as absent.
  EXPECT_FALSE(
      parse_token_response(R"({"id_token":"i","refresh_token":null,"x":1})").refresh_token);
  for (const char* const body :
       {R"({"access_token":"SECRET")", R"({"access_token":"a","expires_in":"SECRET"})",
        R"({"access_token":"a","expires_in":-1})",
        R"({"access_token":"SECRET","access_token":"b"})", R"({"refresh_token":"SECRET"})",
        R"("SECRET")"}) {
    const std::string error = error_of([&] { parse_refresh_response(body); });
    // Parsers like to quote the offending value, which here could be a token, and error texts may
    // end up in logs.
    EXPECT_TRUE(error != test::no_error && !error.contains("SECRET")) << body;
  }
}

TEST(TokenEndpoint, RefusalsAreQuotedOnOneShortLine) {
  // The carriage return and line feed become a space each, while the two control characters and
  // the question mark after them merge into one.
  EXPECT_EQ(oauth_error_from_body("<b>\r\n\x1b\x07?\xff</b>").message(),
            "auth error: <b>  ?\uFFFD</b>");
  // With é this makes 80 characters but 81 bytes. The cut falls before the é, not between its two
  // bytes.
  const std::string code(79, 'x');
  EXPECT_EQ(oauth_error_from_body(fmt::format(R"({{"error":"{}é"}})", code)).oauth_code(),
            code + "…");
}

TEST(TokenEndpoint, ALostAnswerMayBeRetriedUnlessTheProcessSlept) {
  const HttpError lost(HttpErrorKind::MayHaveBeenSent, "");
  EXPECT_EQ(unanswered_refresh(lost, 20s).kind(), IdentityErrorKind::NetworkInDoubt);
  // Exactly 20s still counts as an ordinary lost answer, and a microsecond more as a suspension. A
  // request that was not sent stays a plain network error however long it took.
  EXPECT_EQ(unanswered_refresh(lost, 20s + 1us).kind(), IdentityErrorKind::NetworkInDoubtSuspended);
  EXPECT_EQ(unanswered_refresh({HttpErrorKind::NotSent, ""}, 1h).kind(),
            IdentityErrorKind::Network);
}

TEST(TokenAccess, OnlyARefusedSessionNeedsANewSignIn) {
  EXPECT_FALSE(is_transient(IdentityError::token_access(TokenAccessErrorKind::NoRetained)));
  EXPECT_FALSE(is_transient(oauth_error_from_body(R"({"error":"user_suspended"})")));
  // A complaint about the client, or a body that is not JSON, says nothing about the user's
  // session, so the session is kept.
  EXPECT_TRUE(is_transient(oauth_error_from_body(R"({"error":"invalid_client"})")));
  EXPECT_TRUE(is_transient(oauth_error_from_body("<html>")));
}

}  // namespace
}  // namespace tavrin::identity

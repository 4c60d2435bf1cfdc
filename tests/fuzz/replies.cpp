/*
 * Hands one input to the readers of replies, tokens and handoffs. Those inside may_refuse may
 * throw an Error; the callback, form, handoff and excerpt calls stand outside it and must take any
 * bytes without one.
 */
#include "base/encoding.h"
#include "base/json.h"
#include "base/text.h"
#include "fuzz.h"
#include "gui/menubar/status.h"
#include "identity/ca/provisioner.h"
#include "identity/http/excerpt.h"
#include "identity/http/form.h"
#include "identity/sign_in/callback.h"
#include "identity/sign_in/id_token.h"
#include "identity/token/discovery.h"
#include "identity/token/endpoint.h"
#include "identity/token/store.h"
#include "sandbox/gateway/handoff.h"

namespace tavrin {
namespace {

using namespace identity;

/// One line each: a key set, then a token's header, claims and signature.
void verify_token(std::string_view input) {
  auto lines = split(input, '\n');
  // Pads missing lines with empty ones and drops extra ones, so the four indexes below are valid.
  lines.resize(4);
  const Secret nonce("nonce");
  // Header and claims are encoded here, so the input holds them as plain text and a small change
  // to it still gives valid Base64.
  verify_id_token(
      fmt::format("{}.{}.{}", encode_base64url(lines[1]), encode_base64url(lines[2]), lines[3]),
      parse_jwks(lines[0]), {.issuer = "issuer", .client_id = "client", .nonce = nonce});
}

}  // namespace

void fuzz(std::string_view input) {
  may_refuse([&] { verify_token(input); });
  may_refuse([&] { return parse_provisioner_page(input); });
  may_refuse([&] { return parse_oidc_metadata_json(input); });
  may_refuse([&] { return parse_token_response(input); });
  may_refuse([&] { return parse_refresh_response(input); });
  may_refuse([&] { return parse_stored_token(input); });
  answer_callback(input, "127.0.0.1");
  may_refuse([&] { return gui::read_status_report(parse_json(input), WallTime{}); });
  decode_form(input);
  sandbox::parse_bearer_handoff(input, WallTime{});
  require(is_valid_utf8(sanitize_excerpt(input)));
}

}  // namespace tavrin

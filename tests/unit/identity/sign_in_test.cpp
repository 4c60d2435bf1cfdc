/*
 * Covers the browser part of signing in: building the authorization URL, answering the HTTP
 * request that comes back to a loopback port, and giving up when none comes. answer_callback works
 * on the text received so far, so its rules are tested on strings without a socket. It returns
 * nothing while the request is incomplete, a response without a redirect when the request is
 * refused, and otherwise a redirect that holds either the code and state or the provider's error.
 */
#include "base/text.h"
#include "identity/sign_in/authorization.h"
#include "identity/sign_in/loopback.h"
#include "support/support.h"

namespace tavrin::identity {
namespace {

using test::error_of;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

// `retain` asks for a session that outlives this sign-in. How it shows in the URL depends on the
// issuer, which is why the issuer is a parameter too.
std::string url_for(std::string issuer, std::string endpoint, bool retain) {
  // The verifier and its challenge are those of RFC 7636, appendix B.
  const AuthorizationSecrets secrets{Secret("dBytkGrV7XUM-uB69V58vsaQZE0r9z_pB2iCFRQUiHi"),
                                     Secret("s"), Secret("n")};
  const OidcMetadata provider{.issuer = std::move(issuer),
                              .authorization_endpoint = std::move(endpoint)};
  return authorization_url({provider, "a&b~*é", "http://127.0.0.1:1/", secrets, retain});
}

TEST(Authorization, TheUrlAsksForOfflineAccessAsTheProviderWantsIt) {
  // Values are form-encoded: a space becomes +, ~ is escaped, * is not, and é becomes its two
  // UTF-8 bytes. The verifier must not appear, just the challenge derived from it.
  EXPECT_EQ(
      url_for("https://idp", "https://idp/auth", true),
      "https://idp/auth?client_id=a%26b%7E*%C3%A9&redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2F"
      "&response_type=code&scope=openid+email+offline_access&state=s&nonce=n"
      "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256");
  const std::string plain = url_for("https://accounts.google.com", "https://a", false);
  EXPECT_THAT(plain, HasSubstr("&scope=openid+email&"));
  // Google gets two parameters of its own in place of the offline_access scope, and a slash at the
  // end of the issuer does not hide that it is Google.
  EXPECT_EQ(url_for("https://accounts.google.com/", "https://a", true),
            plain + "&access_type=offline&prompt=consent");
  EXPECT_EQ(short_handle("abc"), "XJ4BNP");
}

TEST(Authorization, OnlyAPlainWebAddressIsOpened) {
  // The last endpoint is refused because the query is appended after a ? of its own, and the URL
  // would then hold two.
  for (const char* const endpoint :
       {"calc.exe", "https://a b", "https://a\"", "https://a\n", "https://a?"}) {
    EXPECT_THAT(error_of([&] { url_for("", endpoint, false); }),
                StartsWith("config error: authorization_endpoint must"));
  }
}

CallbackAnswer get(std::string_view target) {
  // The callers get past the host check, so header names match in any case, blanks around the
  // value are ignored, and the first of two Host headers counts.
  return answer_callback(fmt::format("GET {} HTTP/1.1\r\nhOST:  us \r\nHost: x\r\n\r\n", target),
                         "us")
      .value();
}

TEST(Callback, OtherRequestsAreRefusedAndTheWaitGoesOn) {
  const std::string start = "GET /?code=c&state=s HTTP/1.1\r\n";
  // The final line feed is missing, so there is no answer yet and the caller has to read on.
  EXPECT_FALSE(answer_callback(start + "Host: us\r\n\r", "us"));
  // Host and 32 further headers are one case too many, and 8192 bytes without an end of the
  // headers are refused instead of awaited. A wrong HTTP version is refused from the first line
  // alone. The POST shows that bare line feeds and HTTP/1.0 are accepted, since it fails on its
  // method.
  const std::pair<std::string, std::string> cases[] = {
      {start + "\r\n", "400 Bad Request"},
      {start + "Host: localhost\r\n\r\n", "400 Bad Host"},
      {start + "Host: us\r\n" + replace_all(std::string(32, '.'), ".", "A: b\r\n") + "\r\n",
       "400 Bad Request"},
      {start + std::string(8192, 'a'), "400 Bad Request"},
      {"GET / HTTP/2\r\n", "400 Bad Request"},
      {"POST / HTTP/1.0\nHost: us\n\n", "405 Method Not Allowed"},
  };
  for (const auto& [request, status] : cases) {
    const CallbackAnswer answer = answer_callback(request, "us").value();
    EXPECT_FALSE(answer.redirect);
    // The body is the status and a line feed: "400 Bad Host" has 12 characters, so its
    // Content-Length is 13.
    EXPECT_EQ(
        answer.response,
        fmt::format("HTTP/1.1 {0}\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: "
                    "no-store\r\nContent-Length: {1}\r\nConnection: close\r\n\r\n{0}\n",
                    status, status.size() + 1));
  }
  EXPECT_THAT(get("/").response, EndsWith("400 missing code\n"));
  EXPECT_THAT(get("/?code=c&state").response, EndsWith("400 missing state\n"));
  EXPECT_THAT(get("/?code=c&code=d&state=s&state=s").response,
              EndsWith("400 duplicate state parameter\n"));
}

TEST(Callback, TheRedirectIsDecodedAndAnErrorOutranksACode) {
  // Names are decoded too, so co%64e is code. Broken escapes stay as they are, a value starts
  // after the first =, and a byte that is not UTF-8 becomes U+FFFD. An error_description without
  // an error does not make the answer a refusal.
  const CallbackAnswer granted = get("/?&co%64e=a+%2b%zz%&state=s=%FF&error_description=x");
  EXPECT_EQ(granted.redirect.value().value().code.expose(), "a +%zz%");
  EXPECT_EQ(granted.redirect.value().value().state.expose(), "s=\uFFFD");
  // The repeated code would be an error by itself, but the provider's refusal is reported first.
  // The two escape characters shrink to one question mark, so they cannot reach a terminal.
  const CallbackAnswer denied = get("/?code=c&code=c&state=s&error=no%1B%1B");
  EXPECT_THAT(denied.response, HasSubstr("Sign-in did not complete"));
  EXPECT_EQ(denied.redirect.value().error().message(), "auth error: IdP rejected sign-in: no?");
}

ASYNC_TEST(Loopback, GivesUpAndClosesItsPort) {
  async::TcpListener listener = bind_loopback_listener();
  // The port has to be read before the listener is moved away.
  const std::uint16_t port = listener.port();
  EXPECT_EQ(co_await error_of(await_callback(std::move(listener), 300s)),
            fmt::format("timeout reaching http://127.0.0.1:{}/ after 300s", port));
  EXPECT_NE(co_await error_of(async::connect_loopback(port)), test::no_error);
}

}  // namespace
}  // namespace tavrin::identity

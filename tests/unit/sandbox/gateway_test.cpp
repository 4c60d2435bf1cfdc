/*
 * Checks the one-line JSON form in which a bearer token is handed over, and the retry rule for
 * redeeming one. The handoff tests measure expiry against a fixed time instead of the clock. The
 * retry test feeds a scripted list of failures and counts attempts and waiting time.
 */
#include "async/timer.h"
#include "identity/error.h"
#include "sandbox/gateway/bearer.h"
#include "sandbox/gateway/handoff.h"
#include "support/support.h"

namespace tavrin::sandbox {
namespace {

using identity::IdentityError;

// The literal 1700000030000 used in the cases below is 30 seconds after this.
constexpr WallTime now{1'700'000'000'000ms};

std::string line_expiring_in(std::chrono::milliseconds left, std::string token = "t") {
  return fmt::format(R"({{"access_token":"{}","expires_at_ms":{}}})", token,
                     (now.time_since_epoch() + left) / 1ms);
}

// The argument is taken by value because the coroutine may run after the caller's temporary is
// gone.
Task<identity::AccessToken> token_or(std::optional<IdentityError> failure) {
  if (failure) throw *failure;
  co_return identity::AccessToken{.token = Secret("bearer"), .expires_at = {}};
}

TEST(BearerHandoff, IsOneCompactLineWithJsonEscapes) {
  const BearerHandoff handoff{.access_token = Secret("q\"b\\s/\b\f\n\r\t\x01é"),
                              .expires_at_ms = 0};
  EXPECT_EQ(serialize_bearer_handoff(handoff).expose(),
            R"({"access_token":"q\"b\\s/\b\f\n\r\t\u0001é","expires_at_ms":0})");
}

TEST(BearerHandoff, IsTakenOnlyWhenWellFormedAndFresh) {
  // Thirty seconds is the least that is accepted; 29,999 ms is refused.
  const std::string fresh = line_expiring_in(30s);
  const std::pair<std::string, bool> cases[] = {
      {fresh + "\r\n", true},
      {R"({"extra":[{}],"expires_at_ms":1700000030000,"access_token":"t"})", true},
      {line_expiring_in(29'999ms), false},
      {line_expiring_in(1h, ""), false},
      {fresh + " x", false},
      {R"({"access_token":"t","access_token":"t","expires_at_ms":1700000030000})", false},
      {R"({"access_token":"t"})", false},
      {R"({"access_token":"t","expires_at_ms":-1})", false},
      {R"({"access_token":"t","expires_at_ms":1700000030000.0})", false},
      {R"({"access_token":"t","expires_at_ms":1.7e12})", false},
      {R"({"access_token":7,"expires_at_ms":1700000030000})", false},
      {"", false},
  };
  // Unknown keys are skipped in any order, but a repeated key is refused. The expiry has to be
  // written as an integer, so even 1700000030000.0 fails.
  for (const auto& [line, accepted] : cases) {
    EXPECT_EQ(parse_bearer_handoff(line, now).has_value(), accepted) << line;
  }
  EXPECT_EQ(parse_bearer_handoff(fresh, now)->time_left(now + 30s), 0s);
}

ASYNC_TEST(Redeem, RetriesOnlyARequestThatMayHaveBeenDelivered) {
  struct Case {
    std::vector<IdentityError> failures;  ///< Then a success.
    int attempts;
    Duration waited;
    std::string_view failure;
  };
  const auto in_doubt = IdentityError::network_in_doubt("reset");
  // The first wait is 500 ms and the second two seconds, which makes 2500 ms for three attempts;
  // the third failure is final. A plain network error ends the retries at once, and so does a
  // suspended one.
  const Case cases[] = {
      {{}, 1, 0s, test::no_error},
      {{in_doubt}, 2, 500ms, test::no_error},
      {{in_doubt, in_doubt, in_doubt},
       3,
       2500ms,
       "network error (request may have been delivered)"},
      {{in_doubt, IdentityError::network("refused")}, 2, 500ms, "refused"},
      {{IdentityError::network_in_doubt_suspended("reset")}, 1, 0s, "suspended"},
  };
  for (const Case& each : cases) {
    int attempts = 0;
    const Instant start = async::now();
    const std::string failure = co_await test::error_of(redeem_with_retry([&] {
      const std::size_t attempt = attempts++;
      // Attempts beyond the scripted failures succeed.
      return token_or(attempt < each.failures.size() ? std::optional(each.failures[attempt])
                                                     : std::nullopt);
    }));
    EXPECT_EQ(attempts, each.attempts);
    // An exact match is possible only on a clock that moves with the timers and not with real
    // time.
    EXPECT_EQ(async::now() - start, each.waited);
    EXPECT_THAT(failure, testing::HasSubstr(each.failure));
  }
}

}  // namespace
}  // namespace tavrin::sandbox

#include "link/transport/renewal.h"

#include "async/race.h"
#include "async/shield.h"

namespace tavrin::link {
namespace {

constexpr Duration refresh_margin = 120s;
constexpr Duration retry_delay = 30s;
constexpr Duration min_wait = 5s;

Task<std::optional<MintedBearer>> try_mint(BearerSource source) {
  try {
    co_return co_await source();
  } catch (const Error&) {
    co_return std::nullopt;
  }
}

Duration wait_for_lifetime(Duration lifetime) {
  return std::max(lifetime - refresh_margin, min_wait);
}

Task<> run_token_refresh(CommandSender commands, BearerSource source, Duration lifetime) {
  Duration wait = wait_for_lifetime(lifetime);
  try {
    while (!co_await async::with_timeout(wait, commands.closed())) {
      // A redeem that has been sent is shielded within; the rest, retries and pauses among them,
      // may end with the link.
      auto bearer = co_await try_mint(source);
      wait = bearer ? wait_for_lifetime(bearer->lifetime) : retry_delay;
      if (bearer) co_await push_access_token(commands, std::move(bearer->token));
    }
  } catch (const StubError&) {
    // The link ended, or it cannot carry a bearer this long.
  }
}

}  // namespace

Task<> push_access_token(CommandSender commands, Secret token) {
  return send_command(std::move(commands),
                      {proto::UpdateAccessToken{proto::Secret{std::move(token)}}});
}

async::TaskHandle spawn_token_refresh(const LinkHandle& link, BearerSource source,
                                      Duration lifetime) {
  return async::spawn(run_token_refresh(link.commands(), std::move(source), lifetime));
}

}  // namespace tavrin::link

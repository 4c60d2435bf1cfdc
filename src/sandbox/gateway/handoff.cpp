#include "sandbox/gateway/handoff.h"

#include "async/race.h"
#include "async/terminal.h"
#include "async/wait_queue.h"
#include "base/scope.h"
#include "base/text.h"
#include "config/paths.h"
#include "identity/secret_record.h"
#include "platform/environment.h"

namespace tavrin::sandbox {
namespace {

constexpr Duration least_time_left = 30s;
constexpr Duration input_limit = 2s;

std::uint64_t unix_milliseconds(WallTime time) {
  return std::max<std::int64_t>(time.time_since_epoch() / 1ms, 0);
}

Task<std::optional<BearerHandoff>> read_handoff() {
  if (!platform::get_env(inherit_bearer_variable)) co_return std::nullopt;
  try {
    auto line = co_await async::with_timeout(input_limit, async::read_input_line());
    if (!line || !*line) co_return std::nullopt;
    co_return parse_bearer_handoff(Secret(std::move(**line)).expose(), wall_now());
  } catch (const IoError&) {
    co_return std::nullopt;
  }
}

/// Standard input holds one line for the whole process, so the first to ask reads it and whoever
/// asks meanwhile waits for the same answer. If the reader is cancelled, the next one reads.
struct InheritedBearer {
  std::optional<std::optional<BearerHandoff>> answer;
  bool reading = false;
  async::WaitQueue changed;
};

// On the thread of the process's runtime only.
Task<const BearerHandoff*> inherited_bearer() {
  static InheritedBearer cell;
  while (!cell.answer) {
    if (cell.reading) {
      co_await cell.changed.wait();
      continue;
    }
    cell.reading = true;
    const ScopeExit done([] {
      cell.reading = false;
      cell.changed.wake_all();
    });
    cell.answer = co_await read_handoff();
  }
  const auto& inherited = *cell.answer;
  co_return inherited && inherited->is_fresh(wall_now()) ? &*inherited : nullptr;
}

}  // namespace

BearerHandoff BearerHandoff::of(GatewayBearer bearer, WallTime now) {
  return {
      .access_token = std::move(bearer.token),
      .expires_at_ms = unix_milliseconds(now) + static_cast<std::uint64_t>(bearer.lifetime / 1ms)};
}

Duration BearerHandoff::time_left(WallTime now) const {
  return clamped_milliseconds(expires_at_ms - std::min(expires_at_ms, unix_milliseconds(now)));
}

bool BearerHandoff::is_fresh(WallTime now) const {
  return !access_token.empty() && time_left(now) >= least_time_left;
}

Secret serialize_bearer_handoff(const BearerHandoff& handoff) {
  return Secret(fmt::format(R"({{"access_token":{},"expires_at_ms":{}}})",
                            identity::quote_secret(handoff.access_token).expose(),
                            handoff.expires_at_ms));
}

std::optional<BearerHandoff> parse_bearer_handoff(std::string_view line, WallTime now) {
  try {
    const identity::SecretRecord record(trim(line), {"access_token", "expires_at_ms"});
    BearerHandoff handoff{
        .access_token = record.secret("access_token"),
        .expires_at_ms = record.fields().required<std::uint64_t>("expires_at_ms")};
    if (handoff.is_fresh(now)) return handoff;
  } catch (const Error&) {
    // The child redeems a bearer of its own.
  }
  return std::nullopt;
}

Task<std::optional<GatewayBearerState>> gateway_bearer_for_process(bool gateway) {
  const auto paths = config::profile_paths();
  if (!gateway || !paths) co_return std::nullopt;

  GatewayBearerState state{.source = std::make_shared<GatewayBearerSource>(*paths)};
  if (const BearerHandoff* handoff = co_await inherited_bearer()) {
    logging::register_secret(handoff->access_token.expose());
    gateway_log.debug("using the gateway bearer handed down by the parent process; no redeem",
                      {{"step", "token_refresh"}});
    state.held = {.token = handoff->access_token.clone(),
                  .lifetime = handoff->time_left(wall_now())};
  }
  co_return state;
}

}  // namespace tavrin::sandbox

/*
 * Brings smbd back after a loss, first over the old link if that still stands, then over new
 * sessions with growing pauses. Each try runs through `attempt`, which prints a failure worth
 * retrying and gives none, while other errors leave `rebuild` as exceptions.
 */
#include "share/rebuild.h"

#include <algorithm>
#include <array>

#include "async/timer.h"
#include "platform/console.h"
#include "sandbox/preflight.h"
#include "share/error.h"

namespace tavrin::share {
namespace {

// With 0 attempts made the wait is 0 s, with 2 it is 3 s, and from 4 on the index stays at the
// last entry, 30 s.
Duration delay_after(std::size_t attempts) {
  constexpr std::array seconds{0, 1, 3, 10, 30};
  return std::chrono::seconds(seconds[std::min(attempts, seconds.size() - 1)]);
}

/// None after a failure that another attempt may not meet.
Task<std::optional<SmbdReady>> attempt(std::string name, Task<SmbdReady> bring_up) {
  try {
    co_return co_await bring_up;
  } catch (const ShareError& error) {
    using enum ShareErrorKind;
    if (error.kind() == Select || error.kind() == SmbdChannelEnded) throw;
    platform::err_line("[share] {} failed: {}", name, error);
    co_return std::nullopt;
  }
}

sandbox::Enrollment current_enrollment() {
  try {
    return sandbox::load_enrollment();
  } catch (const Error& error) {
    throw ShareError(ShareErrorKind::SessionConfig,
                     fmt::format("could not read the session config: {}", error));
  }
}

Task<SmbdReady> reconnect(const ShareParams& params, sandbox::Enrollment enrollment) {
  try {
    co_return co_await smbd_bring_up(params, co_await connect_bouncer(std::move(enrollment)));
  } catch (const sandbox::RemoteError& error) {
    // `attempt` catches only `ShareError`, so without this change of type a failed connection
    // would end the rebuild instead of being tried again.
    throw ShareError(ShareErrorKind::Remote, error.message());
  }
}

}  // namespace

Task<SmbdReady> rebuild(const ShareParams& params,
                        std::shared_ptr<sandbox::RemoteSession> previous) {
  std::optional<SmbdReady> ready;
  if (!previous->link().is_closed()) {
    ready = co_await attempt("rebuild on the surviving link", smbd_bring_up(params, previous));
    if (ready) co_return std::move(*ready);
  }
  previous.reset();

  // Read once and outside `attempt`: a config that cannot be read ends the rebuild at once, and
  // later tries reuse this copy.
  const sandbox::Enrollment enrollment = current_enrollment();
  for (std::size_t made = 0; !ready; ++made) {
    co_await async::sleep(delay_after(made));
    ready = co_await attempt(fmt::format("rebuild attempt {}", made + 1),
                             reconnect(params, enrollment));
  }
  co_return std::move(*ready);
}

}  // namespace tavrin::share

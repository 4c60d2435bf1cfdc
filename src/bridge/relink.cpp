#include "bridge/relink.h"

#include <algorithm>
#include <array>

#include "async/race.h"
#include "base/scope.h"
#include "bridge/link_report.h"
#include "logging/log.h"
#include "platform/console.h"

namespace tavrin::bridge {
namespace {

using namespace std::chrono_literals;
using link::StubError;

constexpr logging::Logger relink_log("tavrin::bridge::relink");

constexpr auto relink_attempt_timeout = 20s;
constexpr int max_link_waiters = 64;

/// By the number of failures so far: between attempts, and between the tries of one attempt.
using Pauses = std::array<Duration, 4>;
constexpr Pauses relink_backoff{3s, 10s, 30s, 60s};
constexpr Pauses try_pauses{0ms, 250ms, 1s, 3s};

/// After so many failures a bouncer session that looks alive is not trusted either.
constexpr std::size_t tries_with_old_session = 2;

Task<> pause(const Pauses& pauses, std::size_t failures) {
  return async::sleep(pauses[std::min(failures, pauses.size() - 1)]);
}

void report_link_state(LinkReport report) { platform::err_line("{}", link_report_line(report)); }

}  // namespace

RelinkState::RelinkState(ExecTarget target, CurrentSession first)
    : target_(std::move(target)),
      current_(std::move(first)),
      watcher_(async::spawn(relink_task())) {
  report_link_state(LinkReport::Up);
}

Task<link::ExecPipe> RelinkState::open_exec(link::ExecRequest request) {
  request.selector.id = target_.container_id;
  request.user = target_.user;
  const link::ExecVerb verb = exec_verb_from_request(request);
  const auto live = co_await await_link();
  co_return co_await open_pipe(*live, verb, std::move(request.options));
}

Task<link::ExecPipe> RelinkState::open_tcp(std::string host, std::uint16_t port) {
  const auto live = co_await await_link();
  try {
    link::ExecPipe pipe = co_await open_tcpip(*live, target_.container_id, std::move(host), port);
    refusing_forwards_ = false;
    co_return pipe;
  } catch (const StubError& error) {
    // Once for each run of them: a crowd of forwards would otherwise fill the terminal.
    if (error.code() == link::streams_kept_code && !std::exchange(refusing_forwards_, true)) {
      platform::err_line(
          "[bridge] forwards hold all of the link's streams but the {} kept for sessions; "
          "refusing more",
          link::streams_kept_for_commands);
    }
    throw;
  }
}

Task<std::shared_ptr<link::LinkHandle>> RelinkState::await_link() {
  if (!current_.link->is_closed()) co_return current_.link;
  if (abandoned_.is_set()) {
    throw StubError::transport("the bouncer link is gone and could not be restored");
  }
  if (waiters_ == max_link_waiters) {
    throw StubError::transport("too many connections already waiting on the link repair");
  }
  ++waiters_;
  const ScopeExit leave([this] { --waiters_; });
  try {
    co_await repair();
    co_return current_.link;
  } catch (const Error& reason) {
    logging::emit_info_record(bridge_log_target, "bridge_relink_abandoned",
                              {{"container", target_.container_id}, {"reason", reason}});
    abandoned_.set();
    throw StubError::transport(fmt::format("could not restore the bouncer link: {}", reason));
  }
}

Task<> RelinkState::relink_task() {
  for (std::size_t failures = 0; !abandoned_.is_set();) {
    {
      const auto watched = current_.link;
      co_await watched->closed();
    }
    try {
      co_await repair();
      failures = 0;
    } catch (const Error& reason) {
      relink_log.debug(fmt::format("unattended relink failed, will retry: {}", reason));
      ++failures;
    }
    co_await pause(relink_backoff, failures);
  }
}

Task<> RelinkState::repair() {
  const auto turn = co_await relink_lock_.lock();
  if (!current_.link->is_closed()) co_return;
  if (!std::exchange(link_down_reported_, true)) report_link_state(LinkReport::Down);
  if (!co_await async::with_timeout(relink_attempt_timeout, relink_link())) {
    throw Error(fmt::format("no usable link after {}s", relink_attempt_timeout.count()));
  }
  link_down_reported_ = false;
  report_link_state(LinkReport::Up);
}

Task<> RelinkState::relink_link() {
  const sandbox::Enrollment enrollment = sandbox::load_enrollment();
  for (std::size_t failures = 0;; ++failures) {
    co_await pause(try_pauses, failures);
    try {
      current_ = co_await reopen_session_for_relink(enrollment, failures >= tries_with_old_session);
    } catch (const Error&) {
      // Whatever stood in the way, the next try may fare better: only the caller gives up.
      continue;
    }
    logging::emit_info_record(bridge_log_target, "bridge_relinked",
                              {{"container", target_.container_id}, {"attempt", failures + 1}});
    co_return;
  }
}

Task<CurrentSession> RelinkState::reopen_session_for_relink(sandbox::Enrollment enrollment,
                                                            bool force) {
  const std::string& container = target_.container_id;
  CurrentSession next{.bouncer_session = current_.bouncer_session};
  if (force || next.bouncer_session->link().is_closed()) {
    next.bouncer_session = co_await connect_bouncer(enrollment);
    next.bouncer_session->remember_managed_name(
        container, current_.bouncer_session->managed_name_for(container));
  }
  next.link = co_await next.bouncer_session->link_to(container);
  co_return next;
}

}  // namespace tavrin::bridge

#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "async/event.h"
#include "async/mutex.h"
#include "async/spawn.h"
#include "bridge/ssh_proxy/backend.h"
#include "sandbox/preflight.h"

namespace tavrin::bridge {

inline constexpr auto bridge_log_target = "tavrin::bridge";

struct ExecTarget {
  std::string container_id;
  std::string user;
};

/// A session, and its link to the container.
struct CurrentSession {
  std::shared_ptr<sandbox::RemoteSession> bouncer_session;
  std::shared_ptr<link::LinkHandle> link;
};

/// The bridge's way to the container, which it repairs when it is lost: unattended for as long as
/// it takes, and once on behalf of a client that is waiting. It reports "up" and "down" on stderr,
/// where the tray reads them.
class RelinkState final : public ProxyBackend {
 public:
  RelinkState(ExecTarget target, CurrentSession first);
  RelinkState(const RelinkState&) = delete;

  Task<link::ExecPipe> open_exec(link::ExecRequest request) override;
  /// A forward refused for want of a stream is reported here, once for each run of them.
  Task<link::ExecPipe> open_tcp(std::string host, std::uint16_t port) override;

  /// Ends once a repair that a client was waiting for has failed.
  Task<> abandoned() const { return abandoned_.wait(); }

 private:
  Task<std::shared_ptr<link::LinkHandle>> await_link();
  Task<> relink_task();

  /// One at a time, and only if the link is still lost. Throws an `Error` with the reason.
  Task<> repair();
  Task<> relink_link();
  Task<CurrentSession> reopen_session_for_relink(sandbox::Enrollment enrollment, bool force);

  ExecTarget target_;
  CurrentSession current_;
  async::Mutex relink_lock_;
  int waiters_ = 0;
  bool link_down_reported_ = false;
  /// Since the last forward that got a stream.
  bool refusing_forwards_ = false;
  async::Event abandoned_;
  async::TaskHandle watcher_;
};

}  // namespace tavrin::bridge

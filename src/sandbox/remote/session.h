#pragma once

#include <exception>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "async/spawn.h"
#include "async/wait_queue.h"
#include "link/proto/capabilities.h"
#include "link/transport/pipe.h"
#include "sandbox/remote/error.h"
#include "sandbox/remote/permissions.h"
#include "sandbox/remote/seat_bearer.h"

namespace tavrin::sandbox {

/// Who the host said we are.
struct Whoami {
  std::string principal;
  /// "cert", "key", "gateway", "local" or "unknown".
  std::string auth_kind;
  std::string bouncer_version;
};

/// An open session to the bouncer or the gateway. Failures are `RemoteError`s. It must outlive its
/// calls; releasing it ends its link, its data sessions and the renewal of its bearer.
class RemoteSession {
 public:
  RemoteSession(SeatedLink seated, CarrierContext context)
      : seated_(std::move(seated)), context_(std::move(context)) {}

  const link::LinkSession& link() const { return *seated_.link; }
  const std::optional<std::string>& gateway_refusal() const { return seated_.gateway_refusal; }

  bool advertises_data_access() const { return advertises(link(), data_access_feature); }
  link::proto::EffectiveCapabilities allowed_verbs() const;
  SessionPermissions session_permissions() const;
  Whoami whoami() const;

  /// A gateway is asked for a container under this name, and under its id for want of one.
  void remember_managed_name(const std::string& container_id, std::optional<std::string> name);
  std::optional<std::string> managed_name_for(const std::string& container_id) const;

  /// The container's data session: opened once, and again after it has been lost. Those who ask
  /// while it opens wait for that one opening and share its outcome. Cancelling one of them leaves
  /// the opening to the others, or to the cache.
  Task<std::shared_ptr<link::DataSession>> open_data_session(std::string container_id);

  /// The link on which that container's commands and streams travel: its data session on a
  /// gateway, otherwise the session's own.
  Task<std::shared_ptr<link::LinkHandle>> link_to(std::string container_id);

  /// Logs the command, so register any secret among its words first.
  Task<link::ExecPipe> exec_pipe(link::ExecRequest request);

  /// `host` and `port` are as seen from inside the container.
  Task<link::ExecPipe> open_container_tcp(std::string container_id, std::string host,
                                          std::uint16_t port);

 private:
  /// A data session on its way.
  struct Opening {
    std::optional<std::expected<std::shared_ptr<link::DataSession>, std::exception_ptr>> outcome;
    async::WaitQueue done;
  };
  struct PendingOpening {
    std::shared_ptr<Opening> opening;
    async::TaskHandle task;
  };

  std::shared_ptr<link::DataSession> live_data_session(const std::string& container_id);
  Task<> open_new_data_session(std::string container_id, std::shared_ptr<Opening> opening);

  SeatedLink seated_;
  CarrierContext context_;
  std::map<std::string, std::shared_ptr<link::DataSession>> data_sessions_;
  std::map<std::string, std::string> managed_names_;
  /// Last, since their tasks use the rest.
  std::map<std::string, PendingOpening> openings_;
};

/// Through the managed alias of the bouncer. `label` tells the host which credential this is.
CarrierContext link_connect_config(std::string user, std::string_view label);

/// Only the connect can fail. Without a `bearer` the host gets none, gateway or not.
Task<std::shared_ptr<RemoteSession>> open_session(CarrierContext context,
                                                  std::optional<GatewayBearerState> bearer);

}  // namespace tavrin::sandbox

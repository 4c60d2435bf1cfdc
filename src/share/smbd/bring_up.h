#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/path.h"
#include "base/secret.h"
#include "sandbox/remote/probes.h"
#include "share/smbd/daemon.h"

namespace tavrin::share {

struct ShareParams {
  /// Has passed `check_password`.
  Secret password;
  Path config_dir;
  /// None for the container's login user.
  std::optional<std::string> user;
};

struct SmbdReady {
  std::shared_ptr<sandbox::RemoteSession> session;
  sandbox::WorkspaceContainer container;
  sandbox::LoginUser user;
  /// Null if one that was already serving has been adopted.
  std::unique_ptr<SmbdDaemon> daemon;
};

/// Has smbd serve the user's home folder in the running workspace. Throws a `ShareError`.
Task<SmbdReady> smbd_bring_up(const ShareParams& params,
                              std::shared_ptr<sandbox::RemoteSession> session);

}  // namespace tavrin::share

/*
 * Chooses how to bring up a user's container, then does it. `plan_up` decides from the resolution
 * and the allowed verbs alone, without asking the host. The two coroutines first get a container
 * running and then provision both servers in it.
 */
#include "sandbox/container/bring_up.h"

#include "sandbox/container/lifecycle.h"
#include "sandbox/container/provision.h"

namespace tavrin::sandbox {

UpPlan plan_up(const WorkspaceResolution& found,
               const link::proto::EffectiveCapabilities& allowed) {
  if (found.active) {
    // A running container needs no verb, so it can be reused even where `start` is withheld. A
    // state that cannot be started counts as needing a start here, and is refused by
    // `ensure_container_running`.
    const bool needs_start = found.active->state != ContainerState::Running;
    return {UpStep::Reuse, needs_start && !allowed.start ? std::optional("start") : std::nullopt};
  }
  if (found.candidates.empty()) {
    return {UpStep::Create, allowed.up ? std::nullopt : std::optional("up")};
  }
  return {UpStep::Choose, std::nullopt};
}

Task<ReadyContainer> reuse_container(RemoteSession& session, WorkspaceContainer container,
                                     std::string principal, Progress progress) {
  ReadyContainer ready =
      co_await ensure_container_running(session, container, std::move(principal), progress);
  // Each server has its own try block, so smbd is still attempted after sftp-server has failed.
  try {
    co_await provision_sftp_server(session, container.id, progress);
  } catch (const Error& error) {
    progress(fmt::format(
        "[container] warning: could not provision sftp-server ({}); file transfer over `tavrin "
        "bridge` will not work",
        error));
  }
  try {
    co_await provision_smbd(session, container.id, progress);
  } catch (const Error& error) {
    progress(fmt::format(
        "[container] warning: could not provision smbd ({}); `tavrin share` will not work", error));
  }
  co_return ready;
}

Task<ReadyContainer> create_container(RemoteSession& session, std::string principal,
                                      Progress progress) {
  ReadyContainer ready =
      co_await create_or_adopt_container(session, std::move(principal), progress);
  // If this throws, the container stays on the host. A later call can adopt it.
  co_await provision_sftp_server(session, ready.container_id, progress);
  co_await provision_smbd(session, ready.container_id, progress);
  co_return ready;
}

}  // namespace tavrin::sandbox

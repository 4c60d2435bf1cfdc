/*
 * Gets smbd serving in the workspace's container. It finds the container and user, checks the
 * user's name and home, then runs the set-up script as root, whose exit status decides between
 * launching a daemon and adopting one. The steps share one `SmbdReady` and their order matters:
 * the script is built from the checked user, and smbd is launched only after the script has
 * written its configuration. Remote failures become a `ShareError` of the kind that fits the step,
 * save in the listening probe, where they only lead to a warning.
 */
#include "share/smbd/bring_up.h"

#include "async/race.h"
#include "base/text.h"
#include "platform/console.h"
#include "sandbox/select/workspace.h"
#include "share/error.h"
#include "share/rules.h"
#include "share/smbd/scripts.h"

namespace tavrin::share {
namespace {

using platform::err_line;
using sandbox::RemoteError;

ShareError prepare_failure(std::string_view reason) {
  return {ShareErrorKind::PrepareSmbd,
          fmt::format("could not prepare smbd state in container: {}", reason)};
}

/// Finds the container and the user.
Task<> locate(SmbdReady& ready, const ShareParams& params) {
  try {
    ready.container = co_await require_running_workspace(*ready.session, params.config_dir);
    if (params.user) {
      // A named user's home is not looked up in the container: "dev" simply gets "/home/dev".
      ready.user = {.name = *params.user, .home = "/home/" + *params.user};
    } else {
      ready.user = co_await container_login_user(*ready.session, ready.container.id);
    }
  } catch (const RemoteError& error) {
    throw ShareError(ShareErrorKind::Remote, error.message());
  } catch (const Error& error) {
    throw ShareError(ShareErrorKind::Select, error.message());
  }
}

// Both values are pasted into the text of a script that root runs, the name inside single quotes,
// so this must pass before `setup_script` is called, also for a user that the container itself
// reported.
void require_safe(const sandbox::LoginUser& user) {
  if (const auto rule = check_user(user.name)) {
    throw prepare_failure(fmt::format("container user {} {}", debug_quote(user.name), *rule));
  }
  if (const auto rule = check_home(user.home)) {
    throw prepare_failure(fmt::format("container home {} {}", debug_quote(user.home), *rule));
  }
}

Task<int> run_setup(const SmbdReady& ready, const Secret& password) {
  try {
    // The password travels as input, not in the command; the newline ends the script's `read`.
    const link::ExecOutput result = co_await run_in_container(
        *ready.session,
        sandbox::as_root(ready.container.id, {"bash", "-c", setup_script(ready.user)}),
        fmt::format("{}\n", password.expose()));
    co_return result.exit_status;
  } catch (const RemoteError& error) {
    throw prepare_failure(error.message());
  }
}

bool needs_launch(int setup_status) {
  switch (static_cast<SetupStatus>(setup_status)) {
    case SetupStatus::Launch: return true;
    case SetupStatus::AlreadyServing: return false;
    case SetupStatus::NotServingYet:
      throw prepare_failure(
          "an smbd is already running in this workspace but is not serving yet — it is either "
          "starting up or was left behind by a previous share. Retry in a few seconds; if it "
          "persists, `tavrin down` then `tavrin up` restarts the workspace and clears it");
    case SetupStatus::NotSeeded:
      throw prepare_failure(
          "could not seed the SMB password inside the container — check that the `samba` package "
          "is installed in this workspace image");
  }
  // Any other status ends up here, such as 1 when the script could not write smb.conf; it matches
  // no case above.
  throw prepare_failure(fmt::format("smbd setup script exited {}", setup_status));
}

Task<std::unique_ptr<SmbdDaemon>> launch(const SmbdReady& ready) {
  try {
    // In the foreground, with its log on stdout, smbd keeps this pipe for its output and its exit.
    co_return std::make_unique<SmbdDaemon>(co_await ready.session->exec_pipe(sandbox::as_root(
        ready.container.id, {"smbd", "--foreground", "--no-process-group", "--debug-stdout"})));
  } catch (const RemoteError& error) {
    throw ShareError(ShareErrorKind::StartSmbd,
                     fmt::format("could not start smbd in container: {}", error));
  }
}

Task<bool> confirm_listening(const SmbdReady& ready) {
  try {
    const link::ExecOutput result = co_await run_in_container(
        *ready.session, sandbox::as_root(ready.container.id, {"sh", "-c", listen_probe_script()}));
    co_return result.exit_status == 0;
  } catch (const RemoteError&) {
    co_return false;
  }
}

// The probe can take about 30 seconds, so it races the daemon's end: a crash at startup is
// reported at once, while a probe that fails only warns.
Task<> wait_for_smbd_listen(const SmbdReady& ready) {
  const auto first = co_await async::race(ready.daemon->ended(), confirm_listening(ready));
  if (const auto* const exit = std::get_if<std::string>(&first)) {
    co_await ready.daemon->finish_report("startup");
    err_line("[smbd] persistent daemon exited during startup: {}", *exit);
    throw ShareError(ShareErrorKind::SmbdChannelEnded,
                     "persistent smbd channel ended unexpectedly: " + *exit);
  }
  if (!std::get<bool>(first)) {
    err_line(
        "[share] warning: could not confirm smbd is listening inside the container; the first "
        "mount attempt may need a retry");
  }
}

}  // namespace

Task<SmbdReady> smbd_bring_up(const ShareParams& params,
                              std::shared_ptr<sandbox::RemoteSession> session) {
  SmbdReady ready{.session = std::move(session)};
  co_await locate(ready, params);
  require_safe(ready.user);
  err_line("[share] serving as container user {} (home {})", ready.user.name, ready.user.home);

  if (needs_launch(co_await run_setup(ready, params.password))) {
    ready.daemon = co_await launch(ready);
    // If this throws, `ready` is destroyed and takes the launched daemon with it.
    co_await wait_for_smbd_listen(ready);
  } else {
    err_line("[share] adopting the smbd already serving in this workspace");
  }
  co_return ready;
}

}  // namespace tavrin::share

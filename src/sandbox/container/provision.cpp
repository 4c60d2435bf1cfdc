/*
 * Makes sure that a program is present in a container, installing its package if it is not. The
 * two public functions describe their program in a `Program`, and `provision` does the same work
 * for both: probe the paths, detect the package manager, install, and probe again. A program that
 * is already there costs only the first probe.
 */
#include "sandbox/container/provision.h"

#include <optional>
#include <vector>

namespace tavrin::sandbox {
namespace {

// What depends on the package manager, and so is built only after that has been detected.
struct Installation {
  std::string package;
  std::string announcement;
  std::string still_missing;
};

// The function pointers hold what differs between the programs, so that `provision` needs no case
// for either.
struct Program {
  std::string_view name;
  std::vector<std::string> paths;
  Installation (*installation_with)(PackageManager);
  ContainerError (*failure)(std::string_view container_id, std::string_view reason);
};

Installation sftp_server_installation(PackageManager manager) {
  // Debian packages sftp-server on its own, while the RHEL family ships it within openssh-server.
  // Every manager but Apt is treated as the latter.
  const auto* package = manager == PackageManager::Apt ? "openssh-sftp-server" : "openssh-server";
  // The separator closes one quote and opens the next, so two paths read ["/a", "/b"].
  return {.package = package,
          .announcement = fmt::format(
              "[container] sftp-server missing; installing {} (this may take ~10s)...", package),
          .still_missing = fmt::format(R"({} installed but sftp-server not found at ["{}"])",
                                       package, fmt::join(sftp_server_paths, R"(", ")"))};
}

ContainerError sftp_server_failure(std::string_view container_id, std::string_view reason) {
  return {ContainerErrorKind::SftpInstall,
          fmt::format("could not install sftp-server in container {}: {}. The bridge needs "
                      "sftp-server (openssh-sftp-server on Debian, part of openssh-server on RHEL) "
                      "for Claude Code Desktop file transfer to work. Check the container has a "
                      "supported package manager + a working network.",
                      container_id, reason)};
}

// The package has the same name for every manager. The parameter stays because
// `Program::installation_with` requires this signature.
Installation samba_installation(PackageManager /*manager*/) {
  return {.package = "samba",
          .announcement = "[container] installing samba for `tavrin share` (this may take ~30s)...",
          .still_missing = fmt::format("samba installed but {} is still not present", smbd_path)};
}

ContainerError samba_failure(std::string_view container_id, std::string_view reason) {
  return {ContainerErrorKind::SambaInstall,
          fmt::format("could not install samba in container {}: {}. `tavrin share` needs smbd at "
                      "{}. Check the container has a supported package manager + a working "
                      "network.",
                      container_id, reason, smbd_path)};
}

Task<std::optional<std::string>> first_existing_path(RemoteSession& session,
                                                     std::string container_id,
                                                     std::vector<std::string> paths) {
  // Stops at the first hit, so the order of `paths` decides which one is reported. The coroutine
  // owns the vector, which keeps `path` valid while a probe is suspended.
  for (const std::string& path : paths) {
    if (co_await path_exists(session, container_id, path)) co_return path;
  }
  co_return std::nullopt;
}

Task<> provision(RemoteSession& session, std::string container_id, Program program,
                 Progress progress) {
  if (const auto path = co_await first_existing_path(session, container_id, program.paths)) {
    progress(fmt::format("[container] {} present at {}", program.name, *path));
    co_return;
  }

  // Stands outside the try block, so a failed detection keeps its own error instead of becoming
  // the program's `ContainerError`.
  const PackageManager manager = co_await detect_package_manager(session, container_id);
  const Installation installation = program.installation_with(manager);
  const std::vector packages{installation.package};
  progress(installation.announcement);
  try {
    co_await install_packages(session, container_id, manager, packages, progress);
  } catch (const RemoteError& error) {
    throw program.failure(container_id, error.message());
  }

  // An installation that succeeds does not prove that the program is where we look for it, so the
  // paths are probed again.
  const auto path = co_await first_existing_path(session, container_id, program.paths);
  if (!path) throw program.failure(container_id, installation.still_missing);
  progress(fmt::format("[container] installed {} at {}", program.name, *path));
}

}  // namespace

Task<> provision_sftp_server(RemoteSession& session, std::string container_id, Progress progress) {
  // This is no coroutine: it returns the task of `provision`, which may run after this call has
  // ended. So `provision` takes the id, the program and `progress` by value, and only the session
  // must be kept alive by the caller.
  return provision(session, std::move(container_id),
                   {.name = "sftp-server",
                    .paths = {sftp_server_paths.begin(), sftp_server_paths.end()},
                    .installation_with = sftp_server_installation,
                    .failure = sftp_server_failure},
                   std::move(progress));
}

Task<> provision_smbd(RemoteSession& session, std::string container_id, Progress progress) {
  return provision(session, std::move(container_id),
                   {.name = "smbd",
                    .paths = {smbd_path},
                    .installation_with = samba_installation,
                    .failure = samba_failure},
                   std::move(progress));
}

}  // namespace tavrin::sandbox

#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sandbox/container/workspace_container.h"
#include "sandbox/remote/session.h"

// What the commands ask of the host and of a container. Failures are `RemoteError`s.
namespace tavrin::sandbox {

/// In the host's order.
Task<std::vector<WorkspaceContainer>> list_workspace_containers(RemoteSession& session);

/// The words that run a command line as the user's own shell would.
std::vector<std::string> login_shell_argv(std::string command_line);

link::ExecRequest as_root(std::string container_id, std::vector<std::string> argv);

/// Runs a command to its end.
Task<link::ExecOutput> run_in_container(RemoteSession& session, link::ExecRequest request,
                                        std::string input = {});

Task<bool> path_exists(RemoteSession& session, std::string container_id, std::string path);

struct LoginUser {
  std::string name;
  std::string home;
};

Task<LoginUser> container_login_user(RemoteSession& session, std::string container_id);

enum class PackageManager { Apt, Dnf, Yum };

Task<PackageManager> detect_package_manager(RemoteSession& session, std::string container_id);

/// Is given one line at a time, without its line end.
using Progress = std::function<void(const std::string&)>;

/// Passes the installer's output on as it comes.
Task<> install_packages(RemoteSession& session, std::string container_id, PackageManager manager,
                        std::vector<std::string> packages, Progress progress);

}  // namespace tavrin::sandbox

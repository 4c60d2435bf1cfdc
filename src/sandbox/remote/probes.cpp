#include "sandbox/remote/probes.h"

#include "async/race.h"
#include "base/text.h"
#include "link/verbs/dispatch.h"

namespace tavrin::sandbox {
namespace {

constexpr auto package_manager_script =
    "command -v apt-get >/dev/null 2>&1 && { echo apt; exit; }; command -v dnf >/dev/null 2>&1 && "
    "{ echo dnf; exit; }; command -v yum >/dev/null 2>&1 && { echo yum; exit; }; echo none";

constexpr auto login_user_script =
    R"(u=$(id -un); h=$(getent passwd "$u" 2>/dev/null | cut -d: -f6); [ -n "$h" ] || )"
    R"(h="${HOME:-/home/$u}"; printf '%s\t%s\n' "$u" "$h")";

RemoteError failure(std::string text) {
  return remote_error_from_stub(link::StubError::transport(std::move(text)));
}

std::optional<std::string> label_of(const link::ListContainer& record, const std::string& key) {
  const auto label = record.labels.find(key);
  if (label == record.labels.end()) return std::nullopt;
  return label->second;
}

WorkspaceContainer summarize_container(const link::ListContainer& record) {
  // The host files the labels that we give it under a prefix of its own.
  return {.id = record.id,
          .name = without_leading_slashes(record.names),
          .image = record.image,
          .managed_name = label_of(record, "io.vorandel.name"),
          .tavrin_created = label_of(record, fmt::format("io.vorandel.user.{}",
                                                         created_by_label)) == created_by_value,
          .state = parse_container_state(record.state)};
}

std::string install_command(PackageManager manager, const std::vector<std::string>& packages) {
  for (const std::string& name : packages) {
    if (!is_alnum_or(name, "+-.")) {
      throw failure("refusing to install unsafe package name: " + debug_quote(name));
    }
  }
  const std::string names = fmt::to_string(fmt::join(packages, " "));
  if (manager == PackageManager::Dnf) return "dnf install -y " + names;
  if (manager == PackageManager::Yum) return "yum install -y " + names;
  return "apt-get update -qq && apt-get install -y --no-install-recommends " + names;
}

Task<> relay_lines(async::ByteReader& output, const Progress& progress) {
  async::LineReader lines(output);
  while (const auto line = co_await lines.next()) progress(*line);
}

}  // namespace

Task<std::vector<WorkspaceContainer>> list_workspace_containers(RemoteSession& session) {
  std::vector<WorkspaceContainer> containers;
  for (const auto& record : co_await with_remote_errors(await_list_result(session.link(), {}))) {
    containers.push_back(summarize_container(record));
  }
  co_return containers;
}

std::vector<std::string> login_shell_argv(std::string command_line) {
  return {"bash", "-l", "-c", std::move(command_line)};
}

link::ExecRequest as_root(std::string container_id, std::vector<std::string> argv) {
  return {.selector = {.id = std::move(container_id)}, .argv = std::move(argv), .user = "root"};
}

Task<link::ExecOutput> run_in_container(RemoteSession& session, link::ExecRequest request,
                                        std::string input) {
  link::ExecPipe pipe = co_await session.exec_pipe(std::move(request));
  co_return co_await with_remote_errors(exec_collect(std::move(pipe), std::move(input)));
}

Task<bool> path_exists(RemoteSession& session, std::string container_id, std::string path) {
  const auto result =
      co_await run_in_container(session, as_root(container_id, {"test", "-e", path}));
  co_return result.exit_status == 0;
}

Task<LoginUser> container_login_user(RemoteSession& session, std::string container_id) {
  const auto result = co_await run_in_container(
      session, {.selector = {.id = container_id}, .argv = {"sh", "-c", login_user_script}});
  const std::string text = decode_lossy(result.output);
  const std::size_t tab = std::min(text.find('\t'), text.size());
  const std::string name(trim(std::string_view(text).substr(0, tab)));
  const std::string home(trim(std::string_view(text).substr(tab)));
  if (name.empty()) {
    throw failure("could not determine the container's login user (`id -un` returned nothing)");
  }
  co_return LoginUser{name, home.empty() ? "/home/" + name : home};
}

Task<PackageManager> detect_package_manager(RemoteSession& session, std::string container_id) {
  const auto result = co_await run_in_container(
      session, as_root(container_id, {"sh", "-c", package_manager_script}));
  const std::string_view word = trim(result.output);
  if (word == "apt") co_return PackageManager::Apt;
  if (word == "dnf") co_return PackageManager::Dnf;
  if (word == "yum") co_return PackageManager::Yum;
  throw failure("no supported package manager (apt-get/dnf/yum) in the container");
}

Task<> install_packages(RemoteSession& session, std::string container_id, PackageManager manager,
                        std::vector<std::string> packages, Progress progress) {
  const link::ExecPipe pipe = co_await session.exec_pipe(
      as_root(container_id, {"sh", "-c", install_command(manager, packages)}));
  co_await async::join(relay_lines(*pipe.output, progress), relay_lines(*pipe.error, progress));
  if (const int status = co_await with_remote_errors(pipe.exit->wait()); status != 0) {
    throw RemoteError(RemoteErrorKind::NonZero,
                      fmt::format("remote command failed with exit code {}", status));
  }
}

}  // namespace tavrin::sandbox

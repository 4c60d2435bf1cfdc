/*
 * Keeps a list of containers in a JSON file and backs a running one with a process in namespaces
 * of its own. Creating or starting a container only writes its row; the first process is booted
 * when somebody first opens the namespaces, and its pid is then kept in the row. Commands are
 * forked into those namespaces and take on a user there. Stopping or destroying kills the first
 * process. Each operation holds a Table, and so a lock between processes, while it reads and
 * changes rows.
 */
#include "containers.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>

namespace host {
namespace {

namespace fs = std::filesystem;

/// containers.json, locked against the other bouncer processes for as long as this exists.
class Table {
 public:
  // The lock comes before the read, so no other process can save between this read and our save.
  // It belongs to this one open of the directory: a second Table made in the same process while
  // the first lives would wait forever.
  Table() : lock_(open(state_dir().c_str(), O_RDONLY | O_CLOEXEC)) {
    check(flock(lock_.get(), LOCK_EX), "flock");
    rows = Json::parse(std::ifstream(path_));
  }
  // A forked child shares the lock through its copy of the descriptor, so closing ours alone might
  // not release it.
  ~Table() { flock(lock_.get(), LOCK_UN); }

  // Changes to rows are lost without this call. The temporary stream is flushed and closed before
  // it returns, thus still under the lock.
  void save() const { std::ofstream(path_) << rows; }

  // The first match wins. A row without the name label yields null, which equals no selector. The
  // result points into rows, so it must not outlive the table.
  Json::iterator find(const std::string& selector) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Json& each) {
      return each["id"] == selector || each["name"] == selector ||
             each["labels"].value("io.vorandel.name", Json()) == selector;
    });
    if (row == rows.end()) throw Refusal{"not_found", "no such container: " + selector};
    return row;
  }

  Json& find_running(const std::string& selector) {
    Json& row = *find(selector);
    if (row["state"] != "running") throw Refusal{"docker_failed", "the container is not running"};
    return row;
  }

  Json rows;

 private:
  fs::path path_ = state_dir() / "containers.json";
  Fd lock_;
};

// A pidfd keeps naming the same process even if its number is reused, and setns can join several
// namespaces through it at once.
Fd open_process(pid_t pid) { return Fd(syscall(SYS_pidfd_open, pid, 0)); }

pid_t boot(const Json& row) {
  const fs::path folder = state_dir() / "containers" / row["id"].get<std::string>();
  fs::create_directories(folder);
  std::ofstream(folder / "setup") << scenario().value("setup", "");
  const fs::path script = fs::canonical("/proc/self/exe").replace_filename("container.sh");
  // The shell says its id and becomes unshare, whose only child is the container's first process.
  const std::string command = "setsid -f sh -c 'echo $$; exec unshare -mnpuf sh \"$0\" \"$1\"' '" +
                              script.string() + "' '" + folder.string() + "' </dev/null 2>'" +
                              (folder / "log").string() + "'";
  FILE* output = popen(command.c_str(), "re");
  int parent = 0;
  char word[8] = {};
  // Waits until the script prints a word after the shell's id; if the output ends sooner, the boot
  // has failed.
  const bool ready = std::fscanf(output, "%d %7s", &parent, word) == 2;
  pclose(output);
  if (!ready) throw Refusal{"internal", "the container did not boot; see " + folder.string()};
  pid_t first = 0;
  const std::string number = std::to_string(parent);
  // If the shell printed 4100, unshare still has that id after exec, and this file lists its
  // child, say 4101, as numbered outside the new PID namespace.
  std::ifstream("/proc/" + number + "/task/" + number + "/children") >> first;
  return first;
}

// The first process is PID 1 of its namespace, so the kernel kills all others in it too. Without a
// pid in the row, the next open_namespaces boots afresh. The caller must save.
void halt(Json& row) {
  if (!row.contains("pid")) return;
  check(kill(row["pid"], SIGKILL), "kill");
  row.erase("pid");
}

pb::LifecycleResult outcome_for(const Json& row, const std::string& outcome) {
  pb::LifecycleResult result;
  result.set_container_id(row["id"].get<std::string>());
  result.set_name(row["name"].get<std::string>());
  result.set_outcome(outcome);
  return result;
}

pb::LifecycleResult change_state(const std::string& id, const std::string& state,
                                 const std::string& outcome) {
  Table table;
  Json& row = *table.find(id);
  if (row["state"] == state) return outcome_for(row, "no_change");
  halt(row);
  row["state"] = state;
  table.save();
  return outcome_for(row, outcome);
}

// Uses _exit, since exit would run the handlers and flush the buffers copied from the parent.
[[noreturn]] void fail_in_child(const std::string& message, int status) {
  write_all(STDERR_FILENO, message + '\n');
  _exit(status);
}

[[noreturn]] void become_command(const pb::ExecParams& params, const Fd& namespaces,
                                 Streams streams) {
  // Only a session leader can take a controlling terminal, as TIOCSCTTY does below.
  setsid();
  dup2(streams.input, STDIN_FILENO);
  dup2(streams.output, STDOUT_FILENO);
  dup2(streams.error, STDERR_FILENO);
  if (params.alloc_pty()) ioctl(STDIN_FILENO, TIOCSCTTY, 0);
  // An ignored signal would stay ignored across exec.
  std::signal(SIGPIPE, SIG_DFL);
  if (setns(namespaces.get(), CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWUTS) == -1) _exit(126);
  // Must follow setns, which needs the pidfd that this closes.
  close_range(3, ~0U, 0);

  const std::string name = params.user().empty() ? "dev" : params.user();
  // Looked up after setns, so the container's own user database answers.
  const passwd* user = getpwnam(name.c_str());
  if (!user) fail_in_child("unable to find user " + name, 126);
  if (params.alloc_pty()) std::ignore = fchown(STDIN_FILENO, user->pw_uid, user->pw_gid);
  // The user goes last, since without root the process could no longer change its groups.
  if (setgroups(0, nullptr) || setgid(user->pw_gid) || setuid(user->pw_uid)) _exit(126);
  std::ignore = chdir(user->pw_dir);

  clearenv();
  setenv("PATH", "/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", 1);
  setenv("HOME", user->pw_dir, 1);
  setenv("USER", user->pw_name, 1);
  if (params.alloc_pty()) setenv("TERM", "xterm", 1);
  for (const pb::EnvVar& variable : params.env()) {
    setenv(variable.key().c_str(), variable.value().c_str(), 1);
  }
  std::vector<char*> argv;
  for (const std::string& word : params.argv()) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // Reached only if execvp fails, whatever the cause.
  fail_in_child(params.argv(0) + ": not found", 127);
}

}  // namespace

pb::ListResult list_containers() {
  pb::ListResult result;
  const Table table;
  for (const Json& row : table.rows) {
    std::string state = row["state"];
    // For example, "running" is sent as "CONTAINER_STATE_RUNNING".
    std::ranges::transform(state, state.begin(), toupper);
    Json labels = Json::array();
    for (const auto& label : row["labels"].items()) {
      labels.push_back({{"key", label.key()}, {"value", label.value()}});
    }
    merge_json({{"id", row["id"]},
                {"name", "/" + row["name"].get<std::string>()},
                {"image", row["image"]},
                {"state", "CONTAINER_STATE_" + state},
                {"labels", labels}},
               *result.add_containers());
  }
  return result;
}

pb::UpResult create_container(const pb::UpParams& params) {
  std::string id(64, '0');
  std::ranges::generate(id, [] { return "0123456789abcdef"[std::random_device()() % 16]; });
  Json labels = {{"io.vorandel.name", params.workspace_id()}};
  for (const pb::Label& label : params.labels()) {
    // The prefix keeps a caller's label from replacing the name label above: "k" becomes
    // "io.vorandel.user.k".
    labels["io.vorandel.user." + label.key()] = label.value();
  }
  Table table;
  table.rows.push_back({{"id", id},
                        {"name", params.workspace_id()},
                        {"image", "ubuntu:24.04"},
                        {"state", "running"},
                        {"labels", labels}});
  table.save();

  pb::UpResult result;
  result.set_container_id(id);
  result.set_container_name("/" + params.workspace_id());
  result.set_image("ubuntu:24.04");
  return result;
}

pb::LifecycleResult start_container(const std::string& id) {
  return change_state(id, "running", "started");
}

pb::LifecycleResult stop_container(const std::string& id) {
  return change_state(id, "exited", "stopped");
}

pb::LifecycleResult destroy_container(const std::string& id) {
  Table table;
  const auto row = table.find(id);
  halt(*row);
  // Taken before the erase, which invalidates the row.
  const pb::LifecycleResult result = outcome_for(*row, "destroyed");
  table.rows.erase(row);
  table.save();
  return result;
}

std::string running_container_id(const std::string& selector) {
  // The temporary table keeps its lock until the id has been copied out.
  return Table().find_running(selector)["id"];
}

Fd open_namespaces(const std::string& selector) {
  Table table;
  Json& row = table.find_running(selector);
  if (!row.contains("pid")) {
    // Booted and saved under one lock, so two processes cannot both boot the same container.
    row["pid"] = boot(row);
    table.save();
  }
  return open_process(row["pid"]);
}

pid_t start_in_container(const pb::ExecParams& params, Streams streams) {
  if (params.argv().empty()) throw Refusal{"argv_invalid", "no command"};
  const Fd namespaces = open_namespaces(params.container_id());
  pid_t child = -1;
  // A thread that has chosen another PID namespace for its children can start no more threads.
  std::thread([&] {
    // Joining a PID namespace affects only later children, hence the fork after it. If either call
    // fails, child stays -1.
    if (setns(namespaces.get(), CLONE_NEWPID) == 0) child = fork();
    if (child == 0) become_command(params, namespaces, streams);
  }).join();
  if (child == -1) throw Refusal{"docker_failed", "the container is not running"};
  return child;
}

}  // namespace host

/*
 * Starts child processes with fork and exec, and tracks them until they are reaped. The
 * constructor prepares everything that allocates, forks, and then waits on a report pipe to learn
 * whether exec worked. Afterwards a pidfd signals the exit, while collect, the destructor or the
 * detached reaper thread calls waitpid. A stored status means that the process id is no longer
 * ours to signal or wait for.
 */
#include "platform/process.h"

#include <array>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/text.h"
#include "platform/environment.h"
#include "platform/linux/syscall.h"
#include "platform/thread_name.h"

namespace tavrin::platform {
namespace {

// One window of a link stream fits, so a busy carrier takes it in one write.
constexpr int pipe_capacity = 256 * 1024;

struct Pipe {
  Handle read;
  Handle write;
};

Pipe make_pipe() {
  std::array<int, 2> ends{};
  check(pipe2(ends.data(), O_CLOEXEC));
  return {Handle::checked(ends[0]), Handle::checked(ends[1])};
}

enum class Flow { ToChild, FromChild };

/// Returns the child's end, which is empty for an inherited stream.
Handle open_stream(Stdio stdio, Flow flow, Handle& ours) {
  if (stdio == Stdio::Inherit) return {};
  if (stdio == Stdio::Null) return Handle::checked(open("/dev/null", O_RDWR | O_CLOEXEC));
  auto [read, write] = make_pipe();
  // A refusal is ignored, as the pipe still works at its default size.
  fcntl(read.get(), F_SETPIPE_SZ, pipe_capacity);
  ours = std::move(flow == Flow::ToChild ? write : read);
  return std::move(flow == Flow::ToChild ? read : write);
}

// Our own environment with the command's changes applied. Names that the command mentions are
// dropped first, then added back only if they have a value, so a name without one is unset in the
// child.
std::vector<std::string> environment_for(const Command& command) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text = *entry;
    const std::string name(text.substr(0, text.find('=')));
    if (!command.env.contains(name)) entries.emplace_back(text);
  }
  for (const auto& [name, value] : command.env) {
    if (value) entries.push_back(name + '=' + *value);
  }
  return entries;
}

// The pointers lead into the given strings, which must stay alive and unchanged until exec. An
// embedded null is refused because C would silently cut the text there.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) {
    if (text.contains('\0')) throw os_error(EINVAL);
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

/// Runs between fork and exec, where only async-signal-safe calls are allowed.
bool prepare_child(const std::array<Handle, 3>& streams, const Command& command, pid_t parent) {
  // Any other child dies with its parent. Comparing the parent's id catches one that ended before
  // prctl took effect, whose signal would never come.
  if (command.lifetime == Lifetime::Independent) {
    setsid();
  } else if (prctl(PR_SET_PDEATHSIG, SIGKILL) == -1 || getppid() != parent) {
    return false;
  }
  // start_process ignores SIGPIPE, and an ignored signal would stay so in the new program.
  std::signal(SIGPIPE, SIG_DFL);
  // A terminal sends Ctrl-C to every process of its foreground group, and a shell that loses its
  // terminal sends a hang-up to every process of its jobs. An ignored signal stays ignored across
  // exec.
  if (command.deaf_to_terminal) {
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
  }
  for (int i = 0; i < 3; ++i) {
    // The copy made by dup2 lacks close-on-exec, so it survives into the program. With streams 0
    // to 2 already open, as start_process ensures, no source can be overwritten by an earlier
    // copy.
    if (streams[i] && dup2(streams[i].get(), i) == -1) return false;
  }
  // Marks the descriptors instead of closing them, because the report pipe is still needed if exec
  // fails.
  return close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0;
}

}  // namespace

// A name with a folder part is returned unchecked. Otherwise relative entries of PATH are skipped,
// so the current directory cannot supply the program.
Path find_program(const Path& program) {
  if (!program.parent_path().empty()) return program;
  const std::string search_path = get_env("PATH").value_or("/usr/bin:/bin");
  for (const std::string_view directory : split(search_path, ':')) {
    Path candidate = Path(directory) / program;
    if (candidate.is_absolute() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw os_error(ENOENT);
}

Process::Process(const Command& command) {
  // Searched for before the fork, since the child may not allocate memory.
  const Path program = find_program(command.program);
  std::vector<std::string> args = command.args;
  args.insert(args.begin(), command.program.string());
  std::vector<std::string> environment = environment_for(command);
  const std::vector<char*> argv = c_strings(args);
  const std::vector<char*> envp = c_strings(environment);
  const std::array streams{open_stream(command.input, Flow::ToChild, pipes_.input),
                           open_stream(command.output, Flow::FromChild, pipes_.output),
                           open_stream(command.error, Flow::FromChild, pipes_.error)};

  // Closed by a successful exec; else it carries the error.
  Pipe report = make_pipe();
  const pid_t parent = getpid();
  const pid_t child = check(fork());
  if (child == 0) {
    if (prepare_child(streams, command, parent)) {
      execve(program.c_str(), argv.data(), envp.data());
    }
    const int error = errno;
    std::ignore = write(report.write.get(), &error, sizeof error);
    _exit(127);
  }
  // While we hold a write end ourselves, the read below would never see the end of the pipe.
  report.write = {};

  try {
    int error = 0;
    // Reading nothing leaves the error at 0, which means that exec succeeded; a failed exec sends
    // its errno, such as 2 for ENOENT.
    uninterrupted([&] { return read(report.read.get(), &error, sizeof error); });
    if (error != 0) throw os_error(error);
    handle_ = Handle::checked(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
    id_ = child;
  } catch (const IoError&) {
    ::kill(child, SIGKILL);
    // The destructor does not run for a constructor that throws, so the child is reaped here.
    uninterrupted([&] { return waitpid(child, nullptr, 0); });
    throw;
  }
}

Process::~Process() {
  if (!handle_ || status_) return;
  kill();
  uninterrupted([&] { return waitpid(static_cast<pid_t>(id_), nullptr, 0); });
}

Handle Process::exit_notifier() const {
  // A duplicate, so the caller may keep or close it independently of this object.
  return Handle::checked(fcntl(handle_.get(), F_DUPFD_CLOEXEC, 0));
}

// A process can be reaped only once, so the first status is kept for later calls. Without
// blocking, waitpid returns 0 while the child runs, and the result is empty.
std::optional<ExitStatus> Process::collect(Block block) {
  if (status_) return status_;
  int status = 0;
  const int flags = block == Block::Yes ? 0 : WNOHANG;
  if (check(uninterrupted([&] { return waitpid(static_cast<pid_t>(id_), &status, flags); })) != 0) {
    status_ = WIFEXITED(status) ? ExitStatus{.code = WEXITSTATUS(status)}
                                : ExitStatus{.signal = WTERMSIG(status)};
  }
  return status_;
}

void Process::kill() noexcept {
  // Once the child is reaped, the system may give its id to another process.
  if (handle_ && !status_) ::kill(static_cast<pid_t>(id_), SIGKILL);
}

void Process::detach() && {
  handle_ = {};
  if (status_) return;
  // Somebody has to reap it.
  std::thread([child = static_cast<pid_t>(id_)] {
    name_this_thread("tavrin-reaper");
    uninterrupted([&] { return waitpid(child, nullptr, 0); });
  }).detach();
}

}  // namespace tavrin::platform

// The host that the tests, the demo and the benchmark run against. sshd starts it as `bouncer link`
// or `bouncer data-bridge --route ROUTE`; tests run `bouncer enter CONTAINER USER COMMAND...`.

#include <csignal>
#include <cstdio>
#include <span>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>

#include "containers.h"
#include "link.h"

namespace {

int enter(const std::vector<std::string>& args) {
  host::pb::ExecParams params;
  params.set_container_id(args[1]);
  params.set_user(args[2]);
  for (const std::string& word : std::span(args).subspan(3)) params.add_argv(word);
  int status = 0;
  waitpid(host::start_in_container(params, {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}), &status,
          0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) try {
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() > 3 && args[0] == "enter") return enter(args);
  for (const int pipe : {STDIN_FILENO, STDOUT_FILENO}) fcntl(pipe, F_SETPIPE_SZ, 256 * 1024);
  // Otherwise each buffer of a transfer goes back to the kernel, and the benchmarks measure that.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 16 << 20);
  if (args.size() == 1 && args[0] == "link") host::serve_link();
  if (args.size() == 3 && args[0] == "data-bridge" && args[1] == "--route") {
    host::serve_data_bridge(args[2]);
  }
  std::fputs("bouncer: unknown command\n", stderr);
  return 2;
} catch (const host::Refusal& refusal) {
  std::fprintf(stderr, "bouncer: %s\n", refusal.message.c_str());
  return 125;
}

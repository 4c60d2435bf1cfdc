// The operations that carry bytes: commands and TCP streams.

#include <csignal>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include "operation.h"
#include "wire.h"

namespace host {
namespace {

/// False if one of the two streams was reset first.
bool wait_for(int fd, short events, Stream& stream, Stream& sibling) {
  pollfd watched[] = {
      {fd, events, 0}, {stream.abandoned_fd(), POLLIN, 0}, {sibling.abandoned_fd(), POLLIN, 0}};
  check(poll(watched, 3, -1), "poll");
  return !watched[1].revents && !watched[2].revents;
}

void copy_out(Fd from, Stream& to, Stream& sibling) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(Stream::window / 2);
  while (wait_for(from.get(), POLLIN, to, sibling)) {
    const ssize_t size = read(from.get(), buffer.get(), Stream::window / 2);
    if (size == -1 && errno == EAGAIN) continue;
    if (size <= 0 || !to.write({buffer.get(), static_cast<std::size_t>(size)})) break;
  }
  to.finish();
}

/// Returns at the end of the input, or once nobody takes it any more.
void copy_in(Stream& from, const Fd& to, Stream& sibling) {
  fcntl(to.get(), F_SETFL, O_NONBLOCK);
  for (std::string bytes; !(bytes = from.read_some()).empty();) {
    for (std::string_view rest = bytes; !rest.empty();) {
      const ssize_t size = write(to.get(), rest.data(), rest.size());
      if (size >= 0) {
        rest.remove_prefix(size);
      } else if (errno != EAGAIN || !wait_for(to.get(), POLLOUT, from, sibling)) {
        return;
      }
    }
  }
}

Fd duplicate(const Fd& fd) { return Fd(fcntl(fd.get(), F_DUPFD_CLOEXEC, 0)); }

void resize(const Fd& terminal, unsigned columns, unsigned rows) {
  const winsize size{.ws_row = static_cast<std::uint16_t>(rows),
                     .ws_col = static_cast<std::uint16_t>(columns)};
  ioctl(terminal.get(), TIOCSWINSZ, &size);
}

/// A started command and our ends of its streams.
struct Command {
  pid_t pid;
  Fd input;
  Fd output;
  Fd error;
};

Command start_command(const pb::ExecParams& params) {
  Pipe input, output, error;
  if (params.alloc_pty()) {
    input.write = Fd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    unlockpt(input.write.get());
    resize(input.write, params.pty_cols(), params.pty_rows());
    input.read = Fd(ioctl(input.write.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC));
    output.read = duplicate(input.write);
    output.write = duplicate(input.read);
    error = {};
  }
  for (const Pipe* pipe : {&input, &output}) fcntl(pipe->read.get(), F_SETPIPE_SZ, Stream::window);
  const Fd& errors = params.alloc_pty() ? output.write : error.write;
  return {start_in_container(params, {input.read.get(), output.write.get(), errors.get()}),
          std::move(input.write), std::move(output.read), std::move(error.read)};
}

pb::ExecResult wait_for_exit(pid_t pid) {
  int status = 0;
  check(waitpid(pid, &status, 0), "waitpid");
  pb::ExecResult result;
  if (WIFEXITED(status)) result.set_exit_code(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) result.set_term_signal(WTERMSIG(status));
  return result;
}

Fd connect_from_container(const pb::TcpipParams& params) {
  const Fd namespaces = open_namespaces(params.workspace_id());
  check(setns(namespaces.get(), CLONE_NEWNET), "setns");  // This thread's only.
  const addrinfo hints{.ai_family = AF_INET, .ai_socktype = SOCK_STREAM};
  addrinfo* found = nullptr;
  if (getaddrinfo(params.host().c_str(), std::to_string(params.port()).c_str(), &hints, &found)) {
    throw Refusal{"not_found", "unknown host " + params.host()};
  }
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> address(found, freeaddrinfo);
  Fd target(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  check(connect(target.get(), address->ai_addr, address->ai_addrlen), "connect");
  const int on = 1;
  setsockopt(target.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return target;
}

}  // namespace

void run_exec(Operation& operation, const Json& fault) {
  const pb::ExecParams& params = operation.start.exec();
  Stream& stdio = Stream::with_id(params.stdio_stream());
  Stream& errors = Stream::with_id(params.stderr_stream());
  Command command = start_command(params);
  if (fault.value("die_after_result", false)) {
    operation.succeed(wait_for_exit(command.pid));
    die("told to after the result");
  }

  const auto terminal = std::make_shared<Fd>(params.alloc_pty() ? duplicate(command.input) : Fd());
  operation.set_handler([&operation, terminal, pid = command.pid](const pb::Control& message) {
    if (message.has_signal()) kill(pid, static_cast<int>(message.signal().signal()));
    if (message.has_pty_resize()) {
      resize(*terminal, message.pty_resize().cols(), message.pty_resize().rows());
    }
    if (message.has_operation_cancel()) {
      operation.fail({"cancelled", "cancelled by the client"});
      kill(-pid, SIGKILL);
    }
  });

  const std::jthread input([&, pipe = std::move(command.input)]() mutable {
    copy_in(stdio, std::exchange(pipe, {}), errors);
    stdio.drain();
  });
  const std::jthread output([&] {
    copy_out(std::move(command.output), stdio, errors);
    if (params.alloc_pty()) kill(-command.pid, SIGHUP);
  });
  const std::jthread error([&] { copy_out(std::move(command.error), errors, stdio); });
  const pb::ExecResult result = wait_for_exit(command.pid);
  operation.set_handler([](const pb::Control&) {});
  operation.succeed(result);  // It may well overtake the output.
}

void run_tcpip(Operation& operation) {
  Stream& stream = Stream::with_id(operation.start.tcpip().stream());
  const Fd target = connect_from_container(operation.start.tcpip());
  operation.set_handler([&](const pb::Control& message) {
    if (!message.has_operation_cancel()) return;
    operation.fail({"cancelled", "cancelled by the client"});
    stream.abandon();
  });

  fcntl(target.get(), F_SETFL, O_NONBLOCK);
  stream.deliver_to(target.get());
  const std::jthread input([&] {
    copy_in(stream, target, stream);
    stream.deliver_to(-1);
    shutdown(target.get(), SHUT_WR);
    stream.drain();
  });
  // Waiting for the client's end as well would hang a forward that waits for ours.
  copy_out(duplicate(target), stream, stream);
  operation.succeed(pb::ExecResult());
}

}  // namespace host

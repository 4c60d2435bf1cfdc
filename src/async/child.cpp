/*
 * Runs a child process on the event loop. The constructor wraps whichever pipes the process hands
 * over as asynchronous readers and writers, and `wait` turns the system's exit notice into a
 * wake-up. `run_process` joins the feeding, both reads and the exit wait, so that none of the four
 * holds up the others.
 */
#include "async/child.h"

#include "async/asio_stream.h"
#include "async/loop.h"
#include "async/race.h"
#include "async/terminal.h"
#include "base/scope.h"
#include "base/secret.h"

namespace tavrin::async {
namespace {

template <typename Object>
std::shared_ptr<Object> adopt(platform::Handle handle) {
  auto object = std::make_shared<Object>(detail::Loop::current().io());
  detail::ErrorCode error;
  object->assign(handle.get(), error);
  detail::check(error);
  // Only after `assign` has succeeded: if `check` throws, `handle` is still the owner.
  handle.release();
  return object;
}

template <template <typename> typename Half>
std::unique_ptr<Half<platform::AsioPipe>> adopt_pipe(platform::Handle handle) {
  if (!handle) return nullptr;
  return std::make_unique<Half<platform::AsioPipe>>(adopt<platform::AsioPipe>(std::move(handle)));
}

Task<> feed(std::unique_ptr<ByteWriter> pipe, std::string_view bytes) {
  // A parameter would live until the whole coroutine is destroyed, which `join` does only after
  // all four tasks have ended. A child that reads to its end of input would then never exit, so
  // the pipe must close on return.
  const auto closed_on_return = std::move(pipe);
  try {
    if (closed_on_return) co_await closed_on_return->write(bytes);
  } catch (const IoError&) {
    // The exit status tells whether the child minded.
  }
}

platform::Command heeding_stops_as_we_do(platform::Command command) {
  command.deaf_to_terminal = command.deaf_to_terminal || heeding_stops();
  return command;
}

}  // namespace

Child::Child(const platform::Command& command) : process_(heeding_stops_as_we_do(command)) {
  platform::Process::Pipes pipes = process_.take_pipes();
  input = adopt_pipe<detail::AsioWriter>(std::move(pipes.input));
  output = adopt_pipe<detail::AsioReader>(std::move(pipes.output));
  error = adopt_pipe<detail::AsioReader>(std::move(pipes.error));
}

Task<platform::ExitStatus> Child::wait() {
  if (const auto status = process_.try_wait()) co_return *status;
  const auto notifier = adopt<platform::AsioNotifier>(process_.exit_notifier());
  // Shared with the handler, which may still be called after a cancelled wait is gone.
  const auto exit = std::make_shared<detail::Operation>();
  platform::async_wait_ready(*notifier, [exit](const auto& result) { exit->finish(result); });
  co_await exit->finished.wait();
  detail::check(exit->error);
  co_return process_.wait();
}

Task<ProcessOutput> run_process(platform::Command command, std::string input) {
  const ScopeExit may_be_secret([&] { wipe(input); });
  if (!input.empty()) command.input = platform::Stdio::Pipe;
  command.output = command.error = platform::Stdio::Pipe;
  Child child(command);
  auto [fed, output, error, status] =
      co_await join(feed(std::move(child.input), input), read_to_end(*child.output),
                    read_to_end(*child.error), child.wait());
  co_return ProcessOutput{status, std::move(output), std::move(error)};
}

}  // namespace tavrin::async

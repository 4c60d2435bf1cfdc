#include "gui/setup_codex/task.h"

#include "async/context.h"
#include "async/event.h"
#include "async/race.h"
#include "base/scope.h"
#include "gui/runner/output_lines.h"
#include "gui/runner/pace.h"
#include "sandbox/preflight.h"
#include "sandbox/remote/probes.h"
#include "sandbox/select/workspace.h"

namespace tavrin::gui {
namespace {

struct RunningWorkspace {
  std::shared_ptr<sandbox::RemoteSession> session;
  std::string container_id;
};

Task<RunningWorkspace> open_running_workspace() {
  const sandbox::BouncerSession opened = co_await sandbox::open_bouncer_session();
  const auto container =
      co_await require_running_workspace(*opened.session, opened.paths.config_dir);
  co_return RunningWorkspace{opened.session, container.id};
}

/// None if the command was cut off.
Task<std::optional<int>> exit_code(link::ExitWait& exit) {
  try {
    co_return co_await exit.wait();
  } catch (const Error&) {
    co_return std::nullopt;
  }
}

}  // namespace

/// Apart from `events`, it belongs to the runner's thread.
class CodexTasks::Remote {
 public:
  explicit Remote(Waker wake) : events(std::move(wake)) {}

  /// Lasts as long as the runner, so that the session ends on its own event loop.
  static Task<> hold_session(std::shared_ptr<Remote> self) {
    const ScopeExit release([&] { self->workspace_.reset(); });
    const async::Event never;
    co_await never.wait();
  }

  static Task<> run_codex_command(std::shared_ptr<Remote> self, std::string command) {
    std::optional<int> code;
    try {
      code = co_await self->run(std::move(command));
    } catch (const Error& error) {
      self->events.send(CodexTaskEvent::StderrLine{error.message()});
    }
    if (!code) self->workspace_.reset();
    self->events.send(CodexTaskEvent::Finished{code == 0});
  }

  WindowQueue<CodexTaskEvent::Any> events;

 private:
  Task<std::optional<int>> run(std::string command) {
    if (!workspace_) workspace_ = co_await open_running_workspace();
    const RunningWorkspace workspace = *workspace_;
    const link::ExecRequest request{.selector = {.id = workspace.container_id},
                                    .argv = sandbox::login_shell_argv(std::move(command))};
    const link::ExecPipe pipe =
        co_await async::with_context("exec_pipe", workspace.session->exec_pipe(request));
    co_return std::get<2>(co_await async::join(forward<CodexTaskEvent::StdoutLine>(*pipe.output),
                                               forward<CodexTaskEvent::StderrLine>(*pipe.error),
                                               exit_code(*pipe.exit)));
  }

  template <typename Line>
  Task<> forward(async::ByteReader& stream) {
    OutputLines lines(stream);
    while (auto line = co_await lines.next()) {
      events.send(Line{std::move(*line)});
      co_await wait_for_room(events);
    }
  }

  std::optional<RunningWorkspace> workspace_;
};

CodexTasks::CodexTasks(const Waker& wake)
    : remote_(std::make_shared<Remote>(wake)), runner_(wake, {}) {
  runner_.spawn([remote = remote_] { return Remote::hold_session(remote); });
}

void CodexTasks::spawn_codex_command(std::string command) {
  runner_.spawn([remote = remote_, command = std::move(command)] {
    return Remote::run_codex_command(remote, command);
  });
}

std::vector<CodexTaskEvent::Any> CodexTasks::take_events() { return remote_->events.take_all(); }

}  // namespace tavrin::gui

#include "gui/runner/runner.h"

#include <list>
#include <system_error>

#include "async/race.h"
#include "async/spawn.h"
#include "base/panic.h"
#include "gui/runner/supervise.h"
#include "platform/thread_name.h"

namespace tavrin::gui {
namespace {

// Only a child that is storing a rotated token takes so long. When the session ends, Windows gives
// the tray and its children about five seconds of their own, and the children are told as well.
constexpr Duration children_end_limit = stop_grace + 500ms;
constexpr Duration thread_end_limit = children_end_limit + 500ms;

}  // namespace

/// All that lives on the runner's thread.
class Runner::Supervisor {
 public:
  Supervisor(WindowQueue<RunnerEvent>& events, Spawner spawner)
      : events_(events), spawner_(std::move(spawner)) {}

  Task<> serve() {
    co_await shutdown.wait();
    for (Child& child : children_) child.run.stop.set();
    co_await async::with_timeout(children_end_limit, all_ended());
    children_.clear();
    with_children_.clear();
    jobs.reset();
  }

  void start(RunnerOp op, RunId id, Arguments args) {
    children_.remove_if([](const Child& child) { return !child.task.running(); });
    if (current(op)) {
      events_.send({op, id, RunnerEvent::Failed{fmt::format("{} already running", op_name(op))}});
      return;
    }
    Child& child = children_.emplace_back(op, id, events_);
    child.task = async::spawn(supervise_child(child.run, spawner_, std::move(args)));
  }

  void spawn_with_child(std::move_only_function<Task<>(const async::Event&)> job) {
    with_children_.remove_if([](const async::TaskHandle& task) { return !task.running(); });
    with_children_.push_back(async::spawn(job(shutdown)));
  }

  void stop(RunnerOp op) {
    if (Run* run = current(op)) run->stop.set();
  }

  async::Event shutdown;
  std::optional<async::TaskGroup> jobs{std::in_place};

 private:
  struct Child {
    Child(RunnerOp op, RunId id, WindowQueue<RunnerEvent>& events) : run{op, id, events} {}

    Run run;
    async::TaskHandle task;
  };

  Run* current(RunnerOp op) {
    for (Child& child : children_) {
      if (child.run.op == op && !child.run.stop.is_set()) return &child.run;
    }
    return nullptr;
  }

  Task<> all_ended() {
    for (const Child& child : children_) co_await child.task.finished();
    for (const async::TaskHandle& task : with_children_) co_await task.finished();
  }

  WindowQueue<RunnerEvent>& events_;
  Spawner spawner_;
  std::list<Child> children_;
  std::list<async::TaskHandle> with_children_;
};

Runner::Runner(Waker wake, Spawner spawner)
    : events_(std::make_shared<WindowQueue<RunnerEvent>>(std::move(wake))) {
  std::promise<Address> listening;
  std::future<Address> address = listening.get_future();
  std::packaged_task<void()> run_runner(
      [events = events_, spawner = std::move(spawner), listening = std::move(listening)]() mutable {
        platform::name_this_thread("tavrin-gui-runner");
        try {
          async::Runtime runtime;
          Supervisor supervisor(*events, std::move(spawner));
          listening.set_value({async::mailbox(), &supervisor});
          runtime.run(supervisor.serve());
        } catch (...) {
          panic_on_exception();
        }
      });
  stopped_ = run_runner.get_future();
  try {
    thread_ = std::thread(std::move(run_runner));
  } catch (const std::system_error&) {
    panic("spawn runner thread");
  }
  address_ = address.get();
}

Runner::~Runner() {
  if (thread_.joinable()) shut_down();
}

void Runner::post(std::move_only_function<void(Supervisor&)> action) {
  if (!address_) return;
  address_->mailbox.post([action = std::move(action), supervisor = address_->supervisor]() mutable {
    action(*supervisor);
  });
}

void Runner::start(RunnerOp op, RunId run, Arguments args) {
  post([op, run, args = std::move(args)](Supervisor& supervisor) {
    supervisor.start(op, run, args);
  });
}

void Runner::stop(RunnerOp op) {
  post([op](Supervisor& supervisor) { supervisor.stop(op); });
}

void Runner::spawn(std::move_only_function<Task<>()> job) {
  post([job = std::move(job)](Supervisor& supervisor) mutable { supervisor.jobs->spawn(job()); });
}

void Runner::spawn_with_child(std::move_only_function<Task<>(const async::Event&)> job) {
  post([job = std::move(job)](Supervisor& supervisor) mutable {
    supervisor.spawn_with_child(std::move(job));
  });
}

bool Runner::shut_down() {
  post([](Supervisor& supervisor) { supervisor.shutdown.set(); });
  address_.reset();
  if (stopped_.wait_for(thread_end_limit) == std::future_status::timeout) {
    thread_.detach();
    return false;
  }
  thread_.join();
  return true;
}

}  // namespace tavrin::gui

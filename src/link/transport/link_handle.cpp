#include "link/transport/link_handle.h"

#include <map>

#include "async/mutex.h"
#include "async/race.h"
#include "async/shield.h"
#include "base/scope.h"
#include "link/proto/framing.h"
#include "link/transport/heartbeat.h"

namespace tavrin::link {

struct LinkHandle::State {
  static constexpr std::size_t max_queued_commands = 64;

  explicit State(std::uint64_t max_control_frame)
      : commands(std::make_shared<CommandQueue>(max_queued_commands, max_control_frame)) {}

  /// Empty once the handle has been released and the queued commands written.
  std::optional<MuxHandle> mux;
  std::shared_ptr<CommandQueue> commands;
  OperationTable operations;
  /// The streams that queued starts name, by operation. A start that is never written lets go of
  /// them with the link.
  std::map<std::uint64_t, std::vector<std::shared_ptr<Stream>>> named_until_started;
  /// Keeps the starts in the order of their ids.
  async::Mutex start_lock;
};

namespace {

using State = LinkHandle::State;

constexpr std::string_view binding_preface = "\n";
constexpr std::uint64_t heartbeat_nonce = 1;

// Only a host that withholds the control stream's credit makes the last writes wait at all.
constexpr Duration flush_limit = 250ms;

// Far beyond any session, and small enough to be multiplied and added to the clock.
constexpr Duration longest_heartbeat = std::chrono::years(1);

/// Serves the control stream until either side ends it, it breaks, or the host falls silent.
class Driver {
 public:
  Driver(State& link, Stream& control, LinkLimits limits)
      : link_(link), control_(control), codec_{limits.max_control_frame} {
    if (limits.heartbeat_interval > 0s) {
      heartbeat_.emplace(std::min(limits.heartbeat_interval, longest_heartbeat), async::now());
    }
  }

  Task<> run() {
    try {
      co_await async::race(write_commands(), read_messages(), watch_for_silence());
    } catch (const Error&) {
      // However it ended, the operations learn only that it has.
    }
  }

 private:
  Task<> write_commands() {
    while (const auto message = co_await receive_command(*link_.commands)) {
      co_await codec_.send_control_frame(control_, *message);
      // What a reset of these sends now follows the start.
      if (const auto* start = std::get_if<proto::OperationStart>(&message->msg)) {
        link_.named_until_started.erase(start->operation_id);
      }
    }
  }

  Task<> read_messages() {
    while (auto message = co_await codec_.read_control_frame(control_)) {
      if (heartbeat_) heartbeat_->on_frame(async::now());
      if (auto* progress = std::get_if<proto::OperationProgress>(&message->msg)) {
        link_.operations.on_progress(std::move(*progress));
      } else if (auto* result = std::get_if<proto::OperationResult>(&message->msg)) {
        link_.operations.on_result(std::move(*result));
      } else if (const auto* ping = std::get_if<proto::Ping>(&message->msg)) {
        link_.commands->post_heartbeat({proto::Pong{ping->nonce}});
      }
    }
  }

  Task<> watch_for_silence() {
    if (!heartbeat_) co_await async::forever();
    while (true) {
      co_await async::sleep_until(heartbeat_->deadline());
      const Heartbeat::Action action = heartbeat_->on_time(async::now());
      if (action == Heartbeat::Action::Lost) break;
      if (action == Heartbeat::Action::Ping) {
        link_.commands->post_heartbeat({proto::Ping{heartbeat_nonce}});
      }
    }
    // Readers would wait for ever. After a clean close, by contrast, output may be on its way.
    link_.mux->abort();
  }

  State& link_;
  Stream& control_;
  proto::LinkCodec codec_;
  std::optional<Heartbeat> heartbeat_;
};

Task<> link_driver_task(std::shared_ptr<State> link, std::shared_ptr<Stream> control,
                        LinkLimits limits) {
  const ScopeExit settle([&] {
    link->operations.on_link_end();
    link->commands->close();
    link->named_until_started.clear();  // Their starts will never be written.
  });
  co_await Driver(*link, *control, limits).run();
}

Task<> wind_down(std::shared_ptr<State> link, async::TaskHandle driver) {
  co_await async::with_timeout(flush_limit, driver.finished());
  driver.cancel();
  link->mux.reset();
}

Task<OperationHandle> start_operation(std::shared_ptr<State> link, proto::Params params,
                                      ProgressUse progress,
                                      std::vector<std::shared_ptr<Stream>> named) {
  const auto turn = co_await link->start_lock.lock();
  OperationHandle operation = link->operations.add(progress);
  if (!named.empty()) link->named_until_started.emplace(operation.id(), std::move(named));
  ScopeExit unless_queued([&] {
    link->operations.remove(operation.id());
    link->named_until_started.erase(operation.id());
  });
  co_await send_command(
      CommandSender(link->commands),
      {proto::OperationStart{.operation_id = operation.id(), .params = std::move(params)}});
  unless_queued.dismiss();
  co_return operation;
}

std::shared_ptr<Stream> open_link_stream(State& link, StreamUse use) {
  const std::size_t leave_free = use == StreamUse::Tcp ? streams_kept_for_commands : 0;
  std::shared_ptr<Stream> stream;
  try {
    if (!link.mux) throw IoError(IoErrorKind::BrokenPipe, "mux driver gone");
    stream = link.mux->open_stream(leave_free);
  } catch (const IoError& error) {
    throw StubError::transport(fmt::format("open data stream: {}", error));
  }
  if (!stream) {
    throw StubError::streams_kept(fmt::format(
        "TCP streams may not take the link's last {} streams, which are kept for commands",
        leave_free));
  }
  return stream;
}

Task<std::shared_ptr<Stream>> bind_new_stream(std::shared_ptr<State> link, StreamUse use) {
  auto stream = open_link_stream(*link, use);
  try {
    co_await stream->write(binding_preface);
  } catch (const IoError& error) {
    throw StubError::io(error);
  }
  co_return stream;
}

}  // namespace

LinkHandle::LinkHandle(std::unique_ptr<Carrier> carrier, LinkLimits limits)
    : state_(std::make_shared<State>(limits.max_control_frame)) {
  MuxHandle& mux = state_->mux.emplace(std::move(carrier), Mode::Client);
  driver_ = async::spawn(link_driver_task(state_, mux.open_stream(), limits));
}

LinkHandle::~LinkHandle() {
  state_->commands->close();
  // The multiplexer that it lets go of at its end closes in a step of its own.
  async::spawn_shielded({"the link is closed", flush_limit}, wind_down(state_, std::move(driver_)));
}

bool LinkHandle::is_closed() const { return state_->commands->is_closed(); }

Task<> LinkHandle::closed() const { return commands().closed(); }

CommandSender LinkHandle::commands() const { return CommandSender(state_->commands); }

Task<OperationHandle> LinkHandle::run_operation(proto::Params params, ProgressUse progress,
                                                std::vector<std::shared_ptr<Stream>> named) const {
  return start_operation(state_, std::move(params), progress, std::move(named));
}

Task<std::shared_ptr<Stream>> LinkHandle::open_bound_stream(StreamUse use) const {
  return bind_new_stream(state_, use);
}

Task<> send_command(CommandSender commands, proto::Control message) {
  if (!co_await commands.send(std::move(message)))
    throw StubError::transport_lost("control task gone");
}

}  // namespace tavrin::link

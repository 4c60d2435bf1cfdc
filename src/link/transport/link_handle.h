#pragma once

#include <memory>

#include "async/spawn.h"
#include "link/multiplexer/mux.h"
#include "link/transport/operation.h"

namespace tavrin::link {

struct LinkLimits {
  std::uint64_t max_control_frame;
  /// Zero switches the heartbeat off.
  Duration heartbeat_interval;
};

/// A link after its handshake: the multiplexer, and the task that serves its control stream.
/// Failures are `StubError`s.
///
/// Releasing it ends the link whatever pipes are still held: queued messages are written, pending
/// operations fail with "transport_lost", and the carrier goes.
class LinkHandle {
 public:
  LinkHandle(std::unique_ptr<Carrier> carrier, LinkLimits limits);
  LinkHandle(const LinkHandle&) = delete;
  ~LinkHandle();

  /// An ended link never comes back.
  bool is_closed() const;
  Task<> closed() const;

  CommandSender commands() const;

  /// Ends once the start is queued; a refusal comes as the terminal. Cancelling starts nothing.
  Task<OperationHandle> run_operation(proto::Params params) const;

  /// A new stream with the preface that lets an operation name it.
  Task<std::shared_ptr<Stream>> open_bound_stream() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  async::TaskHandle driver_;
};

/// Queues a message, waiting for room. Throws a `StubError` if the link has ended.
Task<> send_command(CommandSender commands, proto::Control message);

}  // namespace tavrin::link

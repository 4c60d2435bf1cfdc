#pragma once

#include <memory>
#include <vector>

#include "async/spawn.h"
#include "link/multiplexer/mux.h"
#include "link/transport/operation.h"

namespace tavrin::link {

/// What a stream of an operation carries.
enum class StreamUse { Command, Tcp };

/// A link keeps so many of its streams from TCP streams, so that forwards that stay open cannot
/// shut commands out.
inline constexpr std::size_t streams_kept_for_commands = 16;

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
  /// The streams that it names are held until the start has been written, so that the reset of
  /// one that is released at once cannot reach the host before the start.
  Task<OperationHandle> run_operation(proto::Params params, ProgressUse progress,
                                      std::vector<std::shared_ptr<Stream>> named = {}) const;

  /// A new stream with the preface that lets an operation name it. One for a TCP stream leaves
  /// the link's last streams to commands, and fails with `streams_kept_code` where it would take
  /// one of them.
  Task<std::shared_ptr<Stream>> open_bound_stream(StreamUse use = StreamUse::Command) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  async::TaskHandle driver_;
};

/// Queues a message, waiting for room. Throws a `StubError` if the link has ended.
Task<> send_command(CommandSender commands, proto::Control message);

}  // namespace tavrin::link

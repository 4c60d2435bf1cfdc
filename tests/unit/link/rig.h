#pragma once

#include <map>

#include "async/race.h"
#include "link/peer.h"
#include "link/proto/framing.h"
#include "link/transport/connect.h"

namespace tavrin::link {

/// A link, and the host's side of it for the test to play.
struct Rig {
  explicit Rig(Duration heartbeat = 0s, std::uint64_t max_control_frame = 1024)
      : codec{max_control_frame},
        link(std::in_place, cable.near_end(), LinkLimits{codec.max_body, heartbeat}) {}

  /// A link to the bouncer that negotiated `hello`, in `session` and not in `link`.
  explicit Rig(proto::ServerHello hello)
      : session(std::make_shared<LinkSession>(cable.near_end(), std::move(hello))) {}

  /// The client's next message, or none if it has nothing to say within `patience`.
  Task<std::optional<proto::Control>> next(Duration patience = 1ms) {
    const auto read = [](Rig& rig) -> Task<std::optional<proto::Control>> {
      co_await rig.accept_up_to(1);
      co_return co_await rig.codec.read_control_frame(*rig.streams[1]);
    };
    auto message = co_await async::with_timeout(patience, read(*this));
    co_return message ? std::move(*message) : std::nullopt;
  }

  Task<> accept_up_to(StreamId id) {
    while (!streams.contains(id)) {
      const auto stream = co_await host->accept_stream();
      streams[stream->id()] = stream;
    }
  }

  Task<> send(proto::Control message) { co_await codec.send_control_frame(*streams[1], message); }

  Task<> end_command(proto::ExecResult result) {
    co_await next();
    co_await send({proto::OperationResult{1, proto::Bytes{encode(result)}}});
    co_await test::settle();
  }

  Cable cable;
  proto::LinkCodec codec{1024};
  std::optional<MuxHandle> host{std::in_place, cable.far_end(), Mode::Server};
  std::map<StreamId, std::shared_ptr<Stream>> streams;
  std::optional<LinkHandle> link;
  std::shared_ptr<LinkSession> session;
};

template <typename Member>
bool holds(const std::optional<proto::Control>& message) {
  return message && std::holds_alternative<Member>(message->msg);
}

}  // namespace tavrin::link

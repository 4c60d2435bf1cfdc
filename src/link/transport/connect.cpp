/*
 * Opens links over ssh processes and agrees on their terms before any other traffic. connect_link
 * starts a carrier, exchanges hellos and gives the carrier to a LinkSession. Over such a link,
 * request_data_access runs an operation that yields a DataRoute, with which open_data_bridge
 * starts a second carrier and makes a handshake of its own. Until a session takes it, the carrier
 * belongs to the coroutine, so an exception on the way releases it.
 */
#include "link/transport/connect.h"

#include <algorithm>

#include "link/proto/framing.h"
#include "link/transport/carrier.h"

namespace tavrin::link {
namespace {

// Sent as both the lowest and the highest version, so the host can accept this one or refuse. The
// data bridge counts its versions separately.
constexpr std::uint32_t link_protocol = 2;
constexpr std::uint32_t data_protocol = 1;
constexpr std::uint64_t default_max_control_frame = 1024 * 1024;
// Four times what a host that states nothing gets; the largest of the messages, a verb's result,
// stays far below it. A longer frame would only have to be held until it has all come.
constexpr std::uint64_t largest_control_frame = 4 * default_max_control_frame;
// For a data host that states no interval; connect_link's session falls back to 0s instead.
constexpr Duration default_data_heartbeat = 15s;

// Zero means not stated. A max_control_frame of 0 gives 1 MiB, 2 MiB is taken as it is, and 8 MiB
// is cut to 4 MiB.
LinkLimits limits_from(const proto::Limits& stated, Duration default_heartbeat) {
  return {.max_control_frame = stated.max_control_frame > 0
                                   ? std::min(stated.max_control_frame, largest_control_frame)
                                   : default_max_control_frame,
          .heartbeat_interval = stated.heartbeat_interval_ms > 0
                                    ? clamped_milliseconds(stated.heartbeat_interval_ms)
                                    : default_heartbeat};
}

/// The reply, or what went wrong: "write <hello>: …" or "read <reply>: …".
template <typename Reply, typename Hello>
Task<std::expected<Reply, std::string>> exchange(LinkCarrier& carrier,
                                                 const proto::Handshake& framing, Hello hello) {
  // Kept outside the try block so that the handler can tell which half failed; it changes only
  // once the write has finished.
  std::string step = fmt::format("write {}", proto::Codec<Hello>::name());
  try {
    co_await framing.write(carrier.writer(), proto::encode(hello));
    step = fmt::format("read {}", proto::Codec<Reply>::name());
    Reply reply = co_await framing.read<Reply>(carrier.reader());
    carrier.delete_known_hosts();
    co_return reply;
  } catch (const Error& error) {
    // Failure is returned as a value because the callers must then await last_words, and C++
    // allows no co_await inside a catch handler. Exceptions not derived from Error pass through.
    co_return std::unexpected(fmt::format("{}: {}", step, error));
  }
}

proto::ClientHello client_hello(HelloOptions options, std::optional<Secret> bearer) {
  proto::ClientHello hello{.protocol_min = link_protocol,
                           .protocol_max = link_protocol,
                           .features = std::move(options.features),
                           .client_name = std::move(options.client_name),
                           .client_version = std::move(options.client_version),
                           .client_label = std::move(options.client_label)};
  if (bearer) {
    // The context goes along with the bearer, present but with no field set; without a bearer both
    // stay unset.
    hello.bearer_context.emplace();
    hello.bearer = {std::move(*bearer)};
  }
  return hello;
}

// For a reply that holds no ServerHello. A HelloError without a status still counts as a refusal,
// reported with a default Status.
StubError refusal_in(const proto::HelloReply& reply) {
  const auto* refusal = std::get_if<proto::HelloError>(&reply.reply);
  if (!refusal) return StubError::protocol("empty hello reply");
  return StubError::status(refusal->status.value_or(proto::Status{}));
}

}  // namespace

// The base class is initialized before server_hello, so the limits are read from hello before it
// is moved away.
LinkSession::LinkSession(std::unique_ptr<Carrier> carrier, proto::ServerHello hello)
    : LinkHandle(std::move(carrier), limits_from(hello.limits.value_or(proto::Limits{}), 0s)),
      server_hello(std::move(hello)) {}

Task<std::shared_ptr<LinkSession>> connect_link(HelloOptions options, SshTarget target,
                                                CarrierConfig config,
                                                std::optional<Secret> bearer) {
  auto carrier = std::make_unique<LinkCarrier>(link_carrier_command(target, config));
  auto reply = co_await exchange<proto::HelloReply>(
      *carrier, proto::link_hello, client_hello(std::move(options), std::move(bearer)));
  // Points into reply, which has to stay alive and unchanged until the hello is moved out at the
  // end. It is null both when the exchange failed and when the host answered with something else.
  auto* hello = reply ? std::get_if<proto::ServerHello>(&reply->reply) : nullptr;
  if (!hello) {
    const StubError error = reply ? refusal_in(*reply) : StubError::transport_lost(reply.error());
    // Even a refusal that arrived properly gets ssh's last words attached. Fetching them ends the
    // process, so the carrier is of no use afterwards.
    throw attach_remote_stderr(error, co_await carrier->last_words());
  }
  co_return std::make_shared<LinkSession>(std::move(carrier), std::move(*hello));
}

// The link is held by reference and must outlive the task.
Task<DataRoute> request_data_access(const LinkHandle& link, std::string workspace_id,
                                    std::string container_id) {
  OperationHandle operation =
      co_await link.run_operation(proto::DataAccessParams{.workspace_id = std::move(workspace_id),
                                                          .container_id = std::move(container_id),
                                                          .data_kind = "ssh",
                                                          .requested_route = "gateway_bridge"},
                                  ProgressUse::Dropped);
  const Terminal terminal = co_await operation.wait_terminal();
  // An operation that ended in failure carries its status here, which is thrown on as it stands;
  // only a success has a result to decode.
  if (!terminal) throw StubError::status(terminal.error());
  auto result = decode_result<proto::DataAccessResult>(*terminal);
  if (!result.access) throw StubError::protocol("data_access: server returned no access");
  co_return data_route_from_access(std::move(*result.access));
}

// The route is taken by value and lives in the coroutine, as it is needed twice: for the ssh
// command and for the ticket and trace id in the hello. The features offered are a fixed list;
// those in options are not used.
Task<std::shared_ptr<DataSession>> open_data_bridge(DataRoute route, HelloOptions options,
                                                    SshTarget target, CarrierConfig config) {
  auto carrier = std::make_unique<LinkCarrier>(data_bridge_carrier_command(route, target, config));
  const auto reply =
      co_await exchange<proto::DataReply>(*carrier, proto::data_preface,
                                          proto::DataHello{.protocol_min = data_protocol,
                                                           .protocol_max = data_protocol,
                                                           .features = {"exec", "tcpip", "logs"},
                                                           .ticket = route.access.host_data_ticket,
                                                           .trace_id = route.access.trace_id,
                                                           .client_label = options.client_label});
  // Only a failed exchange asks for ssh's last words. A reject is a complete answer with its own
  // code and message, so it is thrown without them.
  if (!reply) {
    const StubError error = StubError::transport("data bridge: " + reply.error());
    throw attach_remote_stderr(error, co_await carrier->last_words());
  }
  if (const auto* reject = std::get_if<proto::DataReject>(&reply->reply)) {
    throw StubError::bouncer_status(reject->code, reject->message);
  }
  const auto* ok = std::get_if<proto::DataHelloOk>(&reply->reply);
  // Reached when the reply decoded but holds neither of the known answers.
  if (!ok) throw StubError::protocol("data bridge: DataReply carried neither ok nor reject");
  co_return std::make_shared<DataSession>(
      std::move(carrier),
      limits_from(ok->limits.value_or(proto::DataLimits{}), default_data_heartbeat));
}

}  // namespace tavrin::link

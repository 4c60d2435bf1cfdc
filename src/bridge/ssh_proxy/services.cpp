#include "bridge/ssh_proxy/services.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "async/event.h"
#include "async/race.h"
#include "async/spawn.h"
#include "base/text.h"
#include "bridge/ssh_proxy/channel.h"
#include "link/error.h"
#include "platform/console.h"

namespace tavrin::bridge {
namespace {

using namespace std::chrono_literals;
using Kind = ChannelRequest::Kind;
using link::ExecPipe;

constexpr std::size_t output_chunk = 128 * 1024;

/// For input that came before the channel's close to be passed on.
constexpr auto closing_grace = 1s;

/// Input that came before the command or the stream existed: if the container does not take it in
/// this time, its input side has stalled, and the client is told so by the channel's close.
constexpr auto held_input_limit = 30s;

constexpr int unknown_exit_status = 1;

constexpr auto sftp_server_launcher =
    "for p in /usr/lib/openssh/sftp-server /usr/libexec/openssh/sftp-server "
    R"(/usr/lib/ssh/sftp-server; do [ -x "$p" ] && exec "$p"; done; exit 127)";

/// None for a name that the protocol does not define, which sshd ignores too.
std::optional<std::uint32_t> signal_number(std::string_view name) {
  using Signal = std::pair<std::string_view, std::uint32_t>;
  constexpr auto signals = std::to_array<Signal>({{"HUP", 1},
                                                  {"INT", 2},
                                                  {"QUIT", 3},
                                                  {"ILL", 4},
                                                  {"ABRT", 6},
                                                  {"FPE", 8},
                                                  {"KILL", 9},
                                                  {"USR1", 10},
                                                  {"SEGV", 11},
                                                  {"PIPE", 13},
                                                  {"ALRM", 14},
                                                  {"TERM", 15}});
  const auto* signal = std::ranges::find(signals, name, &Signal::first);
  if (signal == signals.end()) return std::nullopt;
  return signal->second;
}

/// Empty unless the request starts something.
std::vector<std::string> argv_for(const ChannelRequest& request) {
  if (request.kind == Kind::Shell) return {"bash", "-l"};
  if (request.kind == Kind::Exec && is_valid_utf8(request.text)) {
    return {"bash", "-l", "-c", request.text};
  }
  if (request.kind == Kind::Subsystem && request.text == "sftp") {
    return {"bash", "-c", sftp_server_launcher};
  }
  return {};
}

/// Requests that start nothing. `control` is there once a command runs. Returns whether the
/// client reads no more of the output. A break cannot reach the container's terminal, so it is
/// refused, as sshd refuses it on a session without a terminal, and the session goes on.
bool handle_request(Channel& channel, const ChannelRequest& request,
                    const std::optional<link::ProcessControl>& control) {
  if (control && request.kind == Kind::WindowChange) control->resize(request.size);
  if (control && request.kind == Kind::Signal) {
    if (const auto number = signal_number(request.text)) control->signal(*number);
  }
  channel.answer(request, request.kind == Kind::Pty || request.kind == Kind::WindowChange);
  return request.kind == Kind::EndOfWrite && !channel.is_closed();
}

Task<> handle_requests(Channel& channel, std::optional<link::ProcessControl> control,
                       async::Event& unread) {
  while (true) {
    const ChannelRequest request = co_await channel.next_request();
    if (handle_request(channel, request, control)) unread.set();
  }
}

Task<> shut_down(async::ByteWriter& input) {
  try {
    co_await input.shutdown();
  } catch (const IoError&) {
    // It has ended already.
  }
}

/// How the client's input is getting on.
struct Feed {
  /// The input that came before the other side existed did not get through in time.
  async::Event late;
  /// That direction has ended: the client's input has, or the other side takes no more.
  async::Event ended;
};

/// What the other side no longer takes is dropped, so that the client's window stays open. The
/// relay may end the feed and still use both.
Task<> pump_input(Channel& channel, std::shared_ptr<async::ByteWriter> input, std::string held,
                  std::shared_ptr<Feed> feed) {
  bool taken = true;
  try {
    if (!held.empty() && !co_await async::with_timeout(held_input_limit, input->write(held))) {
      feed->late.set();
      co_return;
    }
  } catch (const IoError&) {
    taken = false;
    feed->ended.set();
  }
  while (true) {
    const std::string bytes = co_await channel.receive();
    if (bytes.empty()) break;
    try {
      if (taken) co_await input->write(bytes);
    } catch (const IoError&) {
      taken = false;
      feed->ended.set();
    }
  }
  co_await shut_down(*input);
  feed->ended.set();
}

Task<> pump_output(async::ByteReader& output, Channel& channel, Channel::Stream stream) {
  const auto storage = std::make_unique_for_overwrite<char[]>(output_chunk);
  const std::span buffer(storage.get(), output_chunk);
  try {
    while (const std::size_t size = co_await output.read_some(buffer)) {
      co_await channel.send(stream, std::string_view(buffer.data(), size));
    }
  } catch (const IoError&) {
    // For the client this is the end of the output.
  }
}

/// Why a command has no exit status, for its client, whose script would otherwise take the
/// status for the command's own.
std::string unknown_end(const link::StubError& error) {
  if (error.code() == link::transport_lost_code) {
    return "tavrin: lost the link to the container before the command ended: if the container "
           "has stopped, run `tavrin up`; if the bridge does not reconnect, start it again";
  }
  return "tavrin: the host ended the command without its exit status: " +
         flatten_to_one_line(error.message());
}

/// With `terminal` the client's terminal is in raw mode, where a line feed does not go back to the
/// start of the line.
Task<> report_exit(link::ExitWait& exit, Channel& channel, bool terminal) {
  std::string reason;
  try {
    const int status = co_await exit.wait();
    channel.finish(status < 0 ? unknown_exit_status : status);
    co_return;
  } catch (const link::StubError& error) {
    reason = unknown_end(error);
  }
  co_await channel.send(Channel::Stream::Error, reason + (terminal ? "\r\n" : "\n"));
  channel.finish(unknown_exit_status);
}

Task<> deliver_command(ExecPipe& pipe, Channel& channel, bool terminal) {
  co_await async::join(pump_output(*pipe.output, channel, Channel::Stream::Output),
                       pump_output(*pipe.error, channel, Channel::Stream::Error));
  co_await report_exit(*pipe.exit, channel, terminal);
}

/// Once the client reads no more. Releasing both halves of the command's stdio stream resets it,
/// so that the command sees a broken pipe, as under sshd, and ends as it would there.
Task<> deliver_unread(ExecPipe& pipe, std::shared_ptr<async::ByteWriter>& input, Channel& channel,
                      async::TaskHandle& feeder, bool terminal) {
  feeder.cancel();
  input.reset();
  pipe.output.reset();
  co_await pump_output(*pipe.error, channel, Channel::Stream::Error);
  co_await report_exit(*pipe.exit, channel, terminal);
}

/// The two directions of a stream end apart, as under sshd: once the far end has finished, the
/// client hears so and may still send, and the channel closes when both have ended.
Task<> deliver_stream(ExecPipe& pipe, Channel& channel, Feed& feed) {
  co_await pump_output(*pipe.output, channel, Channel::Stream::Output);
  channel.end_output();
  co_await feed.ended.wait();
  channel.finish();
}

/// Moves bytes both ways until the command or the stream has finished. `terminal` says whether
/// the command has one.
Task<> relay(Channel& channel, ExecPipe pipe, bool terminal) {
  std::shared_ptr<async::ByteWriter> input = std::move(pipe.input);
  const auto feed = std::make_shared<Feed>();
  async::Event unread;
  // Only a command's client may say that it reads no more; a stream's goes on all the same.
  async::Event ignored;
  async::TaskHandle feeder =
      async::spawn(pump_input(channel, input, channel.take_received(), feed));
  auto delivery =
      pipe.error ? deliver_command(pipe, channel, terminal) : deliver_stream(pipe, channel, *feed);
  co_await async::race(channel.closed(), std::move(delivery),
                       handle_requests(channel, pipe.control, pipe.error ? unread : ignored),
                       feed->late.wait(), unread.wait());
  if (feed->late.is_set()) {
    // Releasing the pipe then ends the command, or cancels the stream.
    channel.finish();
    co_return;
  }
  if (unread.is_set() && pipe.error) {
    co_await async::race(channel.closed(), deliver_unread(pipe, input, channel, feeder, terminal),
                         handle_requests(channel, pipe.control, unread));
  }
  if (channel.is_closed()) co_await async::with_timeout(closing_grace, feeder.finished());
  if (feeder.running()) {
    feeder.cancel();
    co_await async::with_timeout(closing_grace, shut_down(*input));
  }
}

/// The request that starts a command, and the command.
Task<std::pair<ChannelRequest, link::ExecRequest>> next_command(Channel& channel) {
  link::ExecRequest command;
  ChannelRequest request;
  while (true) {
    request = co_await channel.next_request();
    command.argv = argv_for(request);
    if (!command.argv.empty()) break;
    // Once there is a terminal, a change of the window's size is the size that it starts with.
    if (request.kind == Kind::Pty || (request.kind == Kind::WindowChange && command.options.size)) {
      command.options.size = request.size;
    }
    handle_request(channel, request, std::nullopt);
  }
  command.options.pty = command.options.size.has_value();
  co_return std::pair(std::move(request), std::move(command));
}

/// None if the command could not be started, which uses the channel up.
Task<std::optional<ExecPipe>> start_command(Channel& channel, ProxyBackend& backend,
                                            ChannelRequest request, link::ExecRequest command) {
  std::optional<ExecPipe> pipe;
  std::optional<std::string> refusal;
  try {
    pipe = co_await backend.open_exec(std::move(command));
  } catch (const link::StubError& error) {
    platform::err_line("[ssh-proxy] open exec pipe failed: {}", error);
    // The command itself is at fault, and its client learns why, as from a shell.
    if (error.code() == link::too_long_code) refusal = fmt::format("{}\n", error);
  }
  channel.answer(request, pipe || refusal);
  if (refusal) {
    co_await channel.send(Channel::Stream::Error, *refusal);
    channel.finish(unknown_exit_status);
  }
  co_return pipe;
}

Task<std::optional<ExecPipe>> connect(Channel& channel, ProxyBackend& backend, std::string host,
                                      std::uint16_t port) {
  try {
    co_return co_await backend.open_tcp(host, port);
  } catch (const link::StubError& error) {
    // The backend reports a crowd that the link's streams cannot take.
    if (error.code() != link::streams_kept_code) {
      platform::err_line("[ssh-proxy] direct-tcpip bridge to {}:{} failed: {}", host, port, error);
    }
    channel.finish();
    co_return std::nullopt;
  }
}

/// An open is not called off when the channel closes meanwhile: the host may have started the
/// operation, which only the release of its pipe ends.
Task<> serve(Channel& channel, std::optional<ExecPipe> pipe, bool terminal) {
  if (channel.is_closed()) co_return;
  if (pipe) {
    co_await relay(channel, std::move(*pipe), terminal);
  } else {
    async::Event unread;
    co_await async::race(channel.closed(), handle_requests(channel, std::nullopt, unread));
  }
}

}  // namespace

Task<> serve_session(Channel& channel, ProxyBackend& backend) {
  auto asked = co_await async::race(channel.closed(), next_command(channel));
  if (asked.index() == 0) co_return;
  auto [request, command] = std::move(std::get<1>(asked));
  const bool terminal = command.options.pty;
  co_await serve(channel,
                 co_await start_command(channel, backend, std::move(request), std::move(command)),
                 terminal);
}

bool valid_forward_target(std::string_view host, int port) {
  return !host.empty() && is_alnum_or(host, "-.:_") && port >= 1 &&
         port <= std::numeric_limits<std::uint16_t>::max();
}

Task<> serve_forward(Channel& channel, ProxyBackend& backend, std::string host,
                     std::uint16_t port) {
  co_await serve(channel, co_await connect(channel, backend, std::move(host), port), false);
}

}  // namespace tavrin::bridge

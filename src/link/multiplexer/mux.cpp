#include "link/multiplexer/mux.h"

#include "async/race.h"
#include "async/shield.h"
#include "link/multiplexer/diagnostics.h"

namespace tavrin::link {
namespace {

using logging::Level;

constexpr std::size_t read_size = 256 * 1024;

// Long enough for the last frames to leave the carrier's process, too short for a user to mind.
constexpr Duration closing_limit = 500ms;

/// Handles every whole frame and returns what is left.
std::string_view handle_frames(Connection& connection, std::string_view bytes) {
  const Instant now = async::now();
  const bool tracing = frame_log.enabled(Level::Trace);
  while (const auto frame = take_frame(bytes)) {
    if (tracing) frame_log(Level::Trace, "{}: read: {}", connection.name(), frame->header);
    connection.handle_frame(*frame, now);
  }
  if (tracing) frame_log(Level::Trace, "{}: read: {}", connection.name(), describe_partial(bytes));
  connection.ping_if_due(now);
  return bytes;
}

/// Until the peer ends the connection. After our own close, that is the end of its stream.
Task<> read_frames(Connection& connection, async::ByteReader& carrier) {
  std::string buffer;
  std::size_t held = 0;
  while (true) {
    while (connection.running() && !connection.wants_input())
      co_await connection.outbox.taken.wait();
    if (buffer.size() < held + read_size / 2) buffer.resize(held + read_size);
    std::size_t size = 0;
    try {
      size = co_await carrier.read_some(std::span(buffer).subspan(held));
    } catch (const IoError&) {
      if (connection.running()) throw;
      co_return;  // After our own close, only the writer's failures count.
    }
    if (size == 0) co_return;
    if (!connection.running()) continue;

    const std::string_view rest = handle_frames(connection, {buffer.data(), held + size});
    if (!connection.running()) co_return;
    std::char_traits<char>::move(buffer.data(), rest.data(), rest.size());
    held = rest.size();
  }
}

/// Never ends by itself: after our own close, the peer's end shows that all has arrived.
Task<> write_frames(Connection& connection, async::ByteWriter& carrier) {
  std::string batch;
  while (connection.running() || !connection.outbox.empty()) {
    if (connection.outbox.empty()) {
      co_await connection.outbox.filled.wait();
      continue;
    }
    connection.ping_if_due(async::now());
    connection.outbox.take(batch);
    co_await carrier.write(batch);
  }
  co_await carrier.shutdown();
  co_await async::forever();
}

/// Whoever uses a stream learns of the loss there.
void log_failure(const Connection& connection, std::string_view text) {
  if (connection.running()) {
    connection_log(Level::Debug, "connection failed: {}", text);
  } else {
    connection_log(Level::Warn, "Failure while closing connection: {}", text);
  }
}

Task<> mux_driver(std::shared_ptr<Connection> connection, std::unique_ptr<Carrier> carrier) {
  try {
    co_await async::race(write_frames(*connection, carrier->writer()),
                         read_frames(*connection, carrier->reader()));
  } catch (const IoError& error) {
    log_failure(*connection, fmt::format("i/o error: {}", error));
  } catch (const Error& error) {
    log_failure(*connection, error.message());
  }
  connection->end();
}

Task<> let_finish(async::TaskHandle driver) {
  co_await async::with_timeout(closing_limit, driver.finished());
}

}  // namespace

MuxHandle::MuxHandle(std::unique_ptr<Carrier> carrier, Mode mode)
    : connection_(std::make_shared<Connection>(mode)),
      driver_(async::spawn(mux_driver(connection_, std::move(carrier)))) {
  connection_->ping_if_due(async::now());
}

MuxHandle::~MuxHandle() {
  connection_->close();
  if (driver_.running()) {
    async::spawn_shielded({"the link's last frames are sent", closing_limit},
                          let_finish(std::move(driver_)));
  }
}

std::shared_ptr<Stream> MuxHandle::open_stream(std::size_t leave_free) {
  auto core = connection_->open_stream(async::now(), leave_free);
  return core ? std::make_shared<Stream>(connection_, std::move(core)) : nullptr;
}

Task<std::shared_ptr<Stream>> MuxHandle::accept_stream() {
  while (true) {
    if (auto core = connection_->accept_stream()) {
      co_return std::make_shared<Stream>(connection_, std::move(core));
    }
    if (!connection_->running()) co_return nullptr;
    co_await connection_->inbound_arrived.wait();
  }
}

void MuxHandle::abort() {
  connection_->end();
  driver_.cancel();
}

}  // namespace tavrin::link

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "async/stream.h"
#include "async/task.h"

// TCP on 127.0.0.1, with no-delay on. Failures are `IoError`s.
namespace tavrin::async {

/// The connection closes when both halves have been released.
struct TcpStream {
  std::unique_ptr<ByteReader> reader;
  std::unique_ptr<ByteWriter> writer;
  std::string peer;  ///< "127.0.0.1:50123"
};

Task<TcpStream> connect_loopback(std::uint16_t port);

/// For a thread without a runtime, and for any host: blocks until one of its addresses has
/// answered, and hands `use` a descriptor of the connection that is its own to close.
void hand_over_connection(const std::string& host, std::uint16_t port,
                          const std::function<void(std::uintptr_t)>& use);

/// A connection whose bytes are moved by a library that only needs to be told when.
class Socket {
 public:
  struct State;
  explicit Socket(std::unique_ptr<State> state);
  Socket(Socket&&) noexcept;
  ~Socket();

  /// A non-blocking descriptor of the same connection, which the caller must close.
  std::uintptr_t duplicate() const;

  /// Either may end early, and both end when the connection has failed.
  Task<> readable();
  Task<> writable();

  /// Waits until the peer has sent bytes, and reads none of them. False if the peer ended the
  /// connection first, or it failed.
  Task<bool> has_input();

  /// "127.0.0.1:50123"
  const std::string& peer() const;

  /// The connection as a byte stream, once no wait of its own is under way.
  TcpStream into_stream() &&;

 private:
  std::unique_ptr<State> state_;
};

class TcpListener {
 public:
  /// With port 0 the system chooses. No other process can take the port while we have it.
  explicit TcpListener(std::uint16_t port);

  /// Waits while the port is held only by connections that an earlier listener closed, as it may be
  /// on Windows for minutes after a restart; `on_lingering` hears of that once. Throws the last
  /// `IoError`.
  static Task<TcpListener> bind_when_free(std::uint16_t port,
                                          std::function<void()> on_lingering = {});

  TcpListener(TcpListener&&) noexcept;
  ~TcpListener();

  std::uint16_t port() const;

  /// Passes over clients that gave up while queued. Cancelling loses no connection.
  Task<TcpStream> accept();
  Task<Socket> accept_socket();

  /// From now on both accepts wait out a want of descriptors, buffers or memory, which passes once
  /// other programs free what they hold, and try again after a pause; `report` hears of the first
  /// of each run of them. Any other failure they throw, as they throw every one otherwise.
  void wait_out_failures(std::function<void(const IoError&)> report);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Ends every connection that a listener of this thread accepted, and that is still open, with a
/// reset, as the program stops; what still waits on one fails. A connection that we closed in
/// order would keep the port from the next start for minutes on Windows.
void reset_accepted_connections();

}  // namespace tavrin::async

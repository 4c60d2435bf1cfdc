#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "async/event.h"
#include "bridge/ssh_proxy/transport.h"
#include "link/transport/pipe.h"

namespace tavrin::bridge {

struct ChannelRequest {
  /// `EndOfWrite` is the client's word ("eow@openssh.com") that it has nowhere to put the output.
  enum class Kind { Pty, WindowChange, Signal, Shell, Exec, Subsystem, EndOfWrite, Break, Other };

  Kind kind = Kind::Other;
  std::string text;  ///< The command, or the name of the subsystem or the signal.
  link::TerminalSize size;
  SshMessage message;  ///< Null for a signal, which takes no answer.
};

/// One channel of a connection, with back-pressure both ways. Once it is closed, nothing more is
/// sent on it.
class Channel {
 public:
  enum class Stream { Output, Error };

  Channel(Transport& transport, ssh_channel channel);
  Channel(const Channel&) = delete;
  ~Channel() { release(); }

  /// In the client's order, in which they must be answered.
  Task<ChannelRequest> next_request();
  /// Only if the client asked for an answer.
  void answer(const ChannelRequest& request, bool success);

  /// All that has come from the client; empty at the end of its input.
  Task<std::string> receive();
  /// What has come so far, without waiting.
  std::string take_received();

  /// Waits for the client's window.
  Task<> send(Stream stream, std::string_view bytes);

  /// Tells the client that no more output comes. Its input may go on.
  void end_output();

  /// Sends the status, if there is one, then end of input and close.
  void finish(std::optional<int> exit_status = std::nullopt);

  /// By the client, by the connection, or for a client past its bounds.
  Task<> closed() const { return closed_.wait(); }

  // For the connection.
  void deliver(SshMessage request);
  bool is_closed() const { return closed_.is_set(); }
  bool is_closed_by_client() const { return closed_by_client_; }
  /// Past the bound of its requests that wait to be handled, and not yet closed. Its input needs
  /// no bound of ours: libssh drops what comes past the window that it has opened.
  bool is_overrun() const;

  /// Closes it towards the client, and drops what the client still sends until its own close.
  void close_overrun();

  /// Closes it and gives libssh its part back. Input that has come can still be received.
  void release();

 private:
  std::size_t take_input(std::string_view bytes);
  /// Until the input holds `most`.
  void fetch_withheld(std::size_t most);
  void enqueue(ChannelRequest request);
  void end_input();

  Transport& transport_;
  ssh_channel channel_;
  ssh_channel_callbacks_struct callbacks_{};
  std::deque<ChannelRequest> requests_;
  /// What the waiting requests hold.
  std::size_t requests_size_ = 0;
  async::WaitQueue requested_;
  std::string input_;
  /// Input left in libssh's buffer, which keeps the client's window shut.
  std::size_t withheld_ = 0;
  bool input_ended_ = false;
  bool too_many_requests_ = false;
  bool closed_by_client_ = false;
  async::WaitQueue readable_;
  async::Event closed_;
};

}  // namespace tavrin::bridge

#pragma once

// The server's side of the multiplexer, on standard input and output, with a thread per direction
// of each stream. It ends the process when the client breaks the protocol.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "state.h"
#include "system.h"

namespace host {

/// Everything for the client goes through here, where the scenario may cut, freeze or corrupt it.
void send_bytes(std::string_view head, std::string_view body = {});
void set_wire_fault(const Json& fault);

/// From now on the windows of streams grow as the client's do, once the round trip is measured.
void let_windows_grow();

/// Sends the bytes of streams in frames of at most `bytes`, as a host may.
void send_data_in_frames_of(std::size_t bytes);

/// From now on the frames that come are read no more, as of a host that hangs; it still writes.
void stop_reading();

class Stream {
 public:
  static constexpr std::uint32_t window = 256 * 1024;

  /// The stream of that id, which the client may not have opened yet.
  static Stream& with_id(std::uint32_t id);

  explicit Stream(std::uint32_t id) : id_(id) {}

  /// Up to `limit` bytes; none at the end.
  std::string read_some(std::size_t limit = window);
  std::string read(std::size_t count);

  /// Queues the bytes, which leave as the client's credit allows, and returns once no more than
  /// half a window waits. False once the client has reset the stream.
  bool write(std::string_view bytes);

  /// After all that was queued.
  void finish();

  /// From now on the thread that reads the frames writes what arrives straight to `fd`, which must
  /// not block, whenever nothing waits before it; -1 stops that. Saves a thread's wake-up for each
  /// frame.
  void deliver_to(int fd);

  /// Readable once the client has reset the stream, or `abandon` was called.
  int abandoned_fd();

  /// Treats the stream as reset, which frees the threads that wait on it.
  void abandon();

  /// Drops the rest of the input, which keeps its credit flowing.
  void drain();

  /// Ends our side, waits for the client to end its own, and frees what the stream holds.
  void release();

  void on_frame(std::uint8_t type, std::uint16_t flags, std::uint32_t length,
                std::string_view body);

 private:
  void take_in(std::string_view body);
  void count_taken(std::size_t size);
  void send_queued();

  std::uint32_t id_;
  std::mutex mutex_;
  std::condition_variable readable_;
  std::condition_variable writable_;
  std::string inbox_;
  /// Written by `write`, not yet sent for want of credit.
  std::string outbox_;
  int sink_ = -1;
  /// Whether a reader holds bytes that it has yet to write, which the next frame must not overtake.
  bool held_ = false;
  std::uint32_t unreturned_ = 0;
  /// What the client may have sent and we not yet taken.
  std::uint32_t window_max_ = window;
  std::chrono::steady_clock::time_point last_credit_ = std::chrono::steady_clock::now();
  std::uint32_t receive_window_ = window;
  std::uint64_t send_window_ = window;
  bool input_ended_ = false;
  bool output_ended_ = false;
  bool reset_ = false;
  Fd abandoned_;
};

/// Reads frames until the client leaves, and then ends the process.
[[noreturn]] void read_frames();

}  // namespace host

#include "wire.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <map>

#include <sys/eventfd.h>
#include <sys/uio.h>

namespace host {
namespace {

enum : std::uint8_t { data, window_update, ping, go_away };
enum : std::uint16_t { syn = 1, ack = 2, fin = 4, rst = 8 };

constexpr std::size_t header_size = 12;
constexpr std::size_t max_body = 1024 * 1024;
constexpr std::size_t max_frame = 16 * 1024;

constexpr std::uint32_t largest_window = 16 << 20;
constexpr std::uint32_t growth_ping = 0x67726f77;

using Clock = std::chrono::steady_clock;

/// Both in nanoseconds of the clock; the round trip is 0 until it has been measured.
std::atomic<std::int64_t> growth_ping_sent = 0;
std::atomic<std::int64_t> round_trip = 0;
std::atomic<std::size_t> data_frame_bytes = max_frame;
std::atomic<bool> deaf = false;

std::int64_t clock_now() { return Clock::now().time_since_epoch().count(); }

std::mutex output_mutex;
std::uint64_t bytes_until_fault = std::numeric_limits<std::uint64_t>::max();
std::string fault_kind;

void write_both(std::string_view head, std::string_view body) {
  const iovec parts[] = {{const_cast<char*>(head.data()), head.size()},
                         {const_cast<char*>(body.data()), body.size()}};
  const std::size_t done = std::max<ssize_t>(writev(STDOUT_FILENO, parts, 2), 0);
  const std::size_t of_head = std::min(done, head.size());
  if (!write_all(STDOUT_FILENO, head.substr(of_head)) ||
      !write_all(STDOUT_FILENO, body.substr(done - of_head))) {
    die("client gone");
  }
}

std::string header(std::uint8_t type, std::uint16_t flags, std::uint32_t stream,
                   std::uint32_t length) {
  return big_endian(type << 16 | flags) + big_endian(stream) + big_endian(length);
}

void send_frame(std::uint8_t type, std::uint16_t flags, std::uint32_t stream, std::uint32_t length,
                std::string_view body = {}) {
  send_bytes(header(type, flags, stream, length), body);
}

void read_input(std::string& into, std::size_t count) {
  into.resize(count);
  if (fread_unlocked(into.data(), 1, count, stdin) < count) die("end of input");
}

}  // namespace

void set_wire_fault(const Json& fault) {
  if (fault.is_null()) return;
  fault_kind = fault["kind"];
  bytes_until_fault = fault["after"];
}

void send_bytes(std::string_view head, std::string_view body) {
  const std::scoped_lock lock(output_mutex);
  if (const std::size_t size = head.size() + body.size(); size <= bytes_until_fault) {
    bytes_until_fault -= size;
    return write_both(head, body);
  }
  record("wire_fault", {{"kind", fault_kind}});
  if (fault_kind == "corrupt") {
    // In the frame's first byte: nothing protects the bytes of a body.
    bytes_until_fault = std::numeric_limits<std::uint64_t>::max();
    return write_both("\xFF" + std::string(head.substr(1)), body);
  }
  write_both(std::string(head).append(body).substr(0, bytes_until_fault), {});
  if (fault_kind == "freeze") hang();
  die("told to cut the link");
}

void let_windows_grow() {
  growth_ping_sent = clock_now();
  send_frame(ping, syn, 0, growth_ping);
}

void stop_reading() { deaf = true; }

void send_data_in_frames_of(std::size_t bytes) {
  data_frame_bytes = std::clamp<std::size_t>(bytes, 1, max_frame);
}

Stream& Stream::with_id(std::uint32_t id) {
  static std::mutex mutex;
  static std::map<std::uint32_t, Stream> streams;
  const std::scoped_lock lock(mutex);
  return streams.try_emplace(id, id).first->second;
}

std::string Stream::read_some(std::size_t limit) {
  std::unique_lock lock(mutex_);
  held_ = false;
  readable_.wait(lock, [&] { return !inbox_.empty() || input_ended_ || reset_; });
  std::string bytes;
  if (inbox_.size() <= limit) {
    bytes.swap(inbox_);
  } else {
    bytes = inbox_.substr(0, limit);
    inbox_.erase(0, limit);
  }
  held_ = !bytes.empty();
  count_taken(bytes.size());
  return bytes;
}

/// Under the lock. Credit goes back for what has been taken, a quarter of a window at a time. A
/// window doubles when its credit came back within two round trips.
void Stream::count_taken(std::size_t size) {
  unreturned_ += size;
  if (unreturned_ < window_max_ / 4 || input_ended_ || reset_) return;
  std::uint32_t credit = std::exchange(unreturned_, 0);
  const Clock::time_point now = Clock::now();
  if (const std::int64_t trip = round_trip;
      trip > 0 && window_max_ < largest_window && now - last_credit_ < 2 * Clock::duration(trip)) {
    credit += window_max_;
    window_max_ *= 2;
  }
  last_credit_ = now;
  receive_window_ += credit;
  send_frame(window_update, 0, id_, credit);
}

std::string Stream::read(std::size_t count) {
  std::string bytes;
  while (bytes.size() < count) {
    const std::string more = read_some(count - bytes.size());
    if (more.empty()) break;
    bytes += more;
  }
  return bytes;
}

bool Stream::write(std::string_view bytes) {
  std::unique_lock lock(mutex_);
  if (reset_) return false;
  outbox_ += bytes;
  send_queued();
  writable_.wait(lock, [&] { return outbox_.size() <= window / 2 || reset_; });
  return !reset_;
}

/// Under the lock, which keeps the frames of the two threads that send in order. Small frames let
/// the client pass on, and give credit for, the start of a batch while the rest is on its way.
void Stream::send_queued() {
  const std::size_t size = std::min<std::uint64_t>(outbox_.size(), send_window_);
  if (size == 0 || reset_) return;
  send_window_ -= size;
  std::string batch;
  const std::size_t frame = data_frame_bytes;
  for (std::size_t done = 0; done < size; done += frame) {
    const std::size_t part = std::min(frame, size - done);
    batch += header(data, 0, id_, part);
    batch.append(outbox_, done, part);
  }
  send_bytes(batch);
  outbox_.erase(0, size);
  writable_.notify_all();
}

void Stream::finish() {
  std::unique_lock lock(mutex_);
  writable_.wait(lock, [&] { return outbox_.empty() || reset_; });
  if (std::exchange(output_ended_, true)) return;
  send_frame(data, fin, id_, 0);
}

void Stream::deliver_to(int fd) {
  const std::scoped_lock lock(mutex_);
  sink_ = fd;
}

int Stream::abandoned_fd() {
  const std::scoped_lock lock(mutex_);
  if (abandoned_.get() == -1) abandoned_ = Fd(eventfd(reset_, EFD_CLOEXEC));
  return abandoned_.get();
}

void Stream::abandon() {
  const std::scoped_lock lock(mutex_);
  reset_ = true;
  eventfd_write(abandoned_.get(), 1);
  readable_.notify_all();
  writable_.notify_all();
}

void Stream::drain() {
  while (!read_some().empty()) {
  }
}

void Stream::release() {
  finish();
  drain();
  const std::scoped_lock lock(mutex_);
  abandoned_ = {};
}

void Stream::on_frame(std::uint8_t type, std::uint16_t flags, std::uint32_t length,
                      std::string_view body) {
  if (flags & rst) return abandon();
  if (flags & syn) send_frame(window_update, ack, id_, 0);
  const std::scoped_lock lock(mutex_);
  if (type == window_update) {
    send_window_ += length;
    send_queued();
  } else if (length > receive_window_ || (input_ended_ && length > 0)) {
    die("violation: data beyond the window or after the end");
  } else {
    receive_window_ -= length;
    if (!reset_) take_in(body);
  }
  input_ended_ = input_ended_ || (flags & fin);
  if (!inbox_.empty() || input_ended_) readable_.notify_all();
}

/// Under the lock.
void Stream::take_in(std::string_view body) {
  if (sink_ != -1 && inbox_.empty() && !held_) {
    const ssize_t size = ::write(sink_, body.data(), body.size());
    // On a failure the reader meets it again, and ends.
    if (size > 0) {
      body.remove_prefix(size);
      count_taken(size);
    }
  }
  inbox_ += body;
}

void read_frames() {
  static char buffer[Stream::window];
  std::setvbuf(stdin, buffer, _IOFBF, sizeof buffer);
  std::string header;
  std::string body;
  while (true) {
    if (deaf) hang();
    read_input(header, header_size);
    const std::uint8_t type = header[1];
    const std::uint16_t flags = from_big_endian(header.substr(2, 2));
    const std::uint32_t stream = from_big_endian(header.substr(4, 4));
    const std::uint32_t length = from_big_endian(header.substr(8, 4));
    if (header[0] != 0 || type > go_away || (type == data && length > max_body)) {
      die("violation: bad frame header");
    }
    read_input(body, type == data ? length : 0);
    if (type == go_away) {
      record("go_away", {{"code", length}});
    } else if (type != ping) {
      Stream::with_id(stream).on_frame(type, flags, length, body);
    } else if (flags & syn) {
      send_frame(ping, ack, 0, length);
    } else if (length == growth_ping && round_trip == 0) {
      round_trip = clock_now() - growth_ping_sent;
    }
  }
}

}  // namespace host

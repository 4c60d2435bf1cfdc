// A hop on loopback that delays every byte by the same time, each way, and does nothing else:
//
//   hop LISTEN_ADDRESS PORT TARGET_ADDRESS TARGET_PORT
//
// It connects each caller on to the target. It takes in whatever arrives at once, whether or not
// the far side reads, so its buffers never fill and it limits no rate. Each line of its input is a
// round trip in milliseconds, half of which each direction waits from the next byte on; no byte
// overtakes another. It prints "listening" once callers may come.
//
// A reader that sleeps must be woken by the writer of every packet, and on loopback that wake-up
// lands on the writer's processor: a sender that is busy already goes 10 to 15% slower through a
// hop at no delay. So each reader polls for a while before it sleeps, and a steady stream finds it
// awake.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t chunk_size = 1 << 20;

/// How long a reader polls after its last bytes: longer than the pauses of a busy stream.
constexpr std::chrono::microseconds awake_time(5000);

std::atomic<Clock::duration::rep> one_way_delay = 0;

/// Closes the descriptor when the last direction that uses it lets go.
struct Socket {
  explicit Socket(int fd) : fd(fd) {}
  Socket(const Socket&) = delete;
  ~Socket() { close(fd); }
  int fd;
};

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, bytes, size);
    if (done <= 0) return false;
    bytes += done;
    size -= done;
  }
  return true;
}

class Direction {
 public:
  Direction(std::shared_ptr<Socket> source, std::shared_ptr<Socket> sink)
      : source_(std::move(source)), sink_(std::move(sink)) {}

  static void start(std::shared_ptr<Socket> source, std::shared_ptr<Socket> sink) {
    const auto direction = std::make_shared<Direction>(std::move(source), std::move(sink));
    std::thread([direction] { direction->take_in(); }).detach();
    std::thread([direction] { direction->pass_on(); }).detach();
  }

 private:
  struct Chunk {
    Clock::time_point due;
    std::string bytes;  // Empty at the end.
  };

  void take_in() {
    const auto buffer = std::make_unique<char[]>(chunk_size);
    Clock::time_point due;
    while (true) {
      const ssize_t size = std::max<ssize_t>(read_soon(buffer.get()), 0);
      const Clock::duration delay(one_way_delay.load());
      due = std::max(due, Clock::now() + delay);
      std::unique_lock lock(mutex_);
      bool failed = false;
      if (size > 0 && delay == Clock::duration::zero() && queue_.empty() && !sending_) {
        // Nothing waits before these bytes, and no other thread wakes for them.
        sending_ = true;
        lock.unlock();
        failed = !send(buffer.get(), size);
        lock.lock();
        sending_ = false;
        if (!failed) continue;
      }
      // After a failed send, the end lets the other thread go too.
      const bool end = failed || size == 0;
      queue_.push_back({due, end ? std::string() : std::string(buffer.get(), size)});
      ready_.notify_one();
      if (end) return;
    }
  }

  void pass_on() {
    while (true) {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return !queue_.empty(); });
      const Chunk chunk = std::move(queue_.front());
      queue_.pop_front();
      sending_ = true;
      lock.unlock();
      std::this_thread::sleep_until(chunk.due);
      if (chunk.bytes.empty()) {
        shutdown(sink_->fd, SHUT_WR);
        return;
      }
      if (!send(chunk.bytes.data(), chunk.bytes.size())) return;
      lock.lock();
      sending_ = false;
    }
  }

  ssize_t read_soon(char* buffer) {
    const auto until = Clock::now() + awake_time;
    while (Clock::now() < until) {
      const ssize_t size = recv(source_->fd, buffer, chunk_size, MSG_DONTWAIT);
      if (size >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return size;
    }
    return read(source_->fd, buffer, chunk_size);
  }

  /// False once the far side is gone, which ends this side's reading too.
  bool send(const char* bytes, std::size_t size) {
    if (write_all(sink_->fd, bytes, size)) return true;
    shutdown(source_->fd, SHUT_RDWR);
    return false;
  }

  std::shared_ptr<Socket> source_;
  std::shared_ptr<Socket> sink_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Chunk> queue_;
  /// Whether a thread is writing bytes, which later ones must not overtake.
  bool sending_ = false;
};

sockaddr_in address_of(const char* host, const char* port) {
  sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(std::stoi(port))};
  if (inet_pton(AF_INET, host, &address.sin_addr) != 1) {
    std::fprintf(stderr, "hop: bad address %s\n", host);
    std::exit(2);
  }
  return address;
}

void set_no_delay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

[[noreturn]] void serve(int listener, sockaddr_in target) {
  while (true) {
    const int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller < 0) continue;
    const auto near = std::make_shared<Socket>(caller);
    const auto far = std::make_shared<Socket>(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connect(far->fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) continue;
    set_no_delay(near->fd);
    set_no_delay(far->fd);
    Direction::start(near, far);
    Direction::start(far, near);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: hop LISTEN_ADDRESS PORT TARGET_ADDRESS TARGET_PORT\n", stderr);
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  const sockaddr_in own = address_of(argv[1], argv[2]);
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(listener, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0 ||
      listen(listener, 256) != 0) {
    std::perror("hop: listen");
    return 1;
  }
  std::thread(serve, listener, address_of(argv[3], argv[4])).detach();
  std::puts("listening");
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
    const std::chrono::duration<double, std::milli> round_trip(std::stod(line));
    one_way_delay = std::chrono::duration_cast<Clock::duration>(round_trip / 2).count();
  }
  return 0;
}

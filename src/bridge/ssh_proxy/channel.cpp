#include "bridge/ssh_proxy/channel.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tavrin::bridge {
namespace {

constexpr std::size_t input_limit = 256 * 1024;

/// Requests wait while the command or the stream is being opened, as long as a relink may take. A
/// client has no use for more.
constexpr std::size_t max_waiting_request_bytes = 1024 * 1024;

/// What a request holds besides its strings: libssh's message and its place in the queue.
constexpr std::size_t request_overhead = 1024;

Channel& channel_of(void* userdata) { return *static_cast<Channel*>(userdata); }

std::uint16_t clamp_dimension(int value) {
  constexpr std::uint32_t largest = std::numeric_limits<std::uint16_t>::max();
  return static_cast<std::uint16_t>(std::min(static_cast<std::uint32_t>(value), largest));
}

link::TerminalSize terminal_size(ssh_message request) {
// The callbacks that replace these cannot put an answer off.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return {.columns = clamp_dimension(ssh_message_channel_request_pty_width(request)),
          .rows = clamp_dimension(ssh_message_channel_request_pty_height(request))};
#pragma GCC diagnostic pop
}

ChannelRequest read_request(ssh_message request) {
  using enum ChannelRequest::Kind;
  switch (ssh_message_subtype(request)) {
    case SSH_CHANNEL_REQUEST_PTY: return {.kind = Pty, .size = terminal_size(request)};
    case SSH_CHANNEL_REQUEST_WINDOW_CHANGE:
      return {.kind = WindowChange, .size = terminal_size(request)};
    case SSH_CHANNEL_REQUEST_SHELL: return {.kind = Shell};
    case SSH_CHANNEL_REQUEST_EXEC:
      return {.kind = Exec, .text = ssh_message_channel_request_command(request)};
    case SSH_CHANNEL_REQUEST_SUBSYSTEM:
      return {.kind = Subsystem, .text = ssh_message_channel_request_subsystem(request)};
    case SSH_CHANNEL_REQUEST_EOW: return {.kind = EndOfWrite};
    case SSH_CHANNEL_REQUEST_BREAK: return {.kind = Break};
    default: return {};
  }
}

std::size_t length(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

/// Counts the strings that libssh keeps of the request as well.
std::size_t held_size(const ChannelRequest& request) {
  std::size_t size = request_overhead + request.text.size();
  ssh_message message = request.message.get();
  if (message != nullptr && ssh_message_subtype(message) == SSH_CHANNEL_REQUEST_ENV) {
    size += length(ssh_message_channel_request_env_name(message)) +
            length(ssh_message_channel_request_env_value(message));
  }
  return size;
}

}  // namespace

Channel::Channel(Transport& transport, ssh_channel channel)
    : transport_(transport), channel_(channel) {
  ssh_callbacks_init(&callbacks_);
  callbacks_.userdata = this;
  callbacks_.channel_data_function = [](ssh_session, ssh_channel, void* data, std::uint32_t size,
                                        int is_extended, void* self) {
    const std::string_view bytes(static_cast<const char*>(data), size);
    return static_cast<int>(is_extended != 0 ? size : channel_of(self).take_input(bytes));
  };
  callbacks_.channel_eof_function = [](ssh_session, ssh_channel, void* self) {
    channel_of(self).end_input();
  };
  callbacks_.channel_close_function = [](ssh_session, ssh_channel, void* self) {
    channel_of(self).closed_by_client_ = true;
    channel_of(self).closed_.set();
  };
  callbacks_.channel_signal_function = [](ssh_session, ssh_channel, const char* name, void* self) {
    channel_of(self).enqueue({.kind = ChannelRequest::Kind::Signal, .text = name});
  };
  ssh_set_channel_callbacks(channel_, &callbacks_);
}

void Channel::release() {
  if (channel_ == nullptr) return;
  fetch_withheld(std::numeric_limits<std::size_t>::max());
  end_input();
  closed_.set();
  requests_.clear();
  requests_size_ = 0;
  ssh_remove_channel_callbacks(channel_, &callbacks_);
  ssh_channel_free(std::exchange(channel_, nullptr));
}

void Channel::deliver(SshMessage request) {
  ChannelRequest read = read_request(request.get());
  read.message = std::move(request);
  enqueue(std::move(read));
}

void Channel::enqueue(ChannelRequest request) {
  if (is_closed()) return;
  // Only the last size counts, and dragging a window's edge sends hundreds.
  if (request.kind == ChannelRequest::Kind::WindowChange) {
    const auto earlier = std::ranges::find(requests_, request.kind, &ChannelRequest::kind);
    if (earlier != requests_.end()) {
      requests_size_ -= held_size(*earlier);
      requests_.erase(earlier);
    }
  }
  const std::size_t size = held_size(request);
  if (requests_size_ + size > max_waiting_request_bytes) {
    too_many_requests_ = true;
    return;
  }
  requests_size_ += size;
  requests_.push_back(std::move(request));
  requested_.wake_all();
}

Task<ChannelRequest> Channel::next_request() {
  while (requests_.empty()) co_await requested_.wait();
  ChannelRequest request = std::move(requests_.front());
  requests_.pop_front();
  requests_size_ -= held_size(request);
  co_return request;
}

void Channel::answer(const ChannelRequest& request, bool success) {
  if (is_closed() || !request.message) return;
  const auto reply =
      success ? ssh_message_channel_request_reply_success : ssh_message_reply_default;
  reply(request.message.get());
  transport_.poke();
}

// What libssh holds is the client's window at most, and that is already spent: taking more than the
// limit would only hold it twice.
std::size_t Channel::take_input(std::string_view bytes) {
  if (is_closed()) return bytes.size();
  const std::size_t taken =
      std::min(bytes.size(), input_limit - std::min(input_.size(), input_limit));
  withheld_ = bytes.size() - taken;
  if (taken == 0) return 0;
  input_ += bytes.substr(0, taken);
  readable_.wake_all();
  return taken;
}

// In as few reads as it may, because every read opens the window again.
void Channel::fetch_withheld(std::size_t most) {
  if (withheld_ == 0 || input_.size() >= most) return;
  const auto size = static_cast<std::uint32_t>(std::min(withheld_, most - input_.size()));
  std::string rest(size, '\0');
  rest.resize(std::max(ssh_channel_read(channel_, rest.data(), size, 0), 0));
  withheld_ -= rest.size();
  input_ = input_.empty() ? std::move(rest) : input_ + rest;
  transport_.poke();
}

void Channel::end_input() {
  input_ended_ = true;
  readable_.wake_all();
}

bool Channel::is_overrun() const { return !is_closed() && too_many_requests_; }

void Channel::close_overrun() {
  if (is_closed()) return;
  ssh_channel_close(channel_);
  transport_.poke();
  requests_.clear();
  requests_size_ = 0;
  end_input();
  closed_.set();
}

Task<std::string> Channel::receive() {
  std::string bytes = take_received();
  while (bytes.empty() && !input_ended_) {
    co_await readable_.wait();
    bytes = take_received();
  }
  co_return bytes;
}

std::string Channel::take_received() {
  if (input_.empty()) fetch_withheld(input_limit);
  return std::exchange(input_, {});
}

Task<> Channel::send(Stream stream, std::string_view bytes) {
  const auto write = stream == Stream::Error ? ssh_channel_write_stderr : ssh_channel_write;
  while (!bytes.empty() && !is_closed()) {
    const auto size = std::min<std::size_t>(bytes.size(), ssh_channel_window_size(channel_));
    int written = 0;  // Also while keys are being exchanged.
    if (size > 0 && transport_.can_write()) {
      written = write(channel_, bytes.data(), static_cast<std::uint32_t>(size));
      transport_.poke();
    }
    if (written > 0) {
      bytes.remove_prefix(written);
    } else {
      co_await transport_.progress();
    }
  }
}

void Channel::end_output() {
  if (is_closed()) return;
  ssh_channel_send_eof(channel_);
  transport_.poke();
}

void Channel::finish(std::optional<int> exit_status) {
  if (is_closed()) return;
  if (exit_status) ssh_channel_request_send_exit_status(channel_, *exit_status);
  ssh_channel_close(channel_);
  transport_.poke();
}

}  // namespace tavrin::bridge

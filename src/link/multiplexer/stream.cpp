#include "link/multiplexer/stream.h"

#include "async/timer.h"
#include "link/multiplexer/connection.h"
#include "link/multiplexer/diagnostics.h"

namespace tavrin::link {

using logging::Level;

Stream::~Stream() { connection_->retire_stream(*core_); }

StreamId Stream::id() const { return core_->id(); }

void Stream::reset_if_released_early() { core_->reset_if_released_early(); }

bool Stream::lost() const { return core_->lost(); }

Task<std::size_t> Stream::read_some(std::span<char> buffer) {
  while (!core_->has_unread() && !core_->input_ended()) co_await core_->readable.wait();
  if (!core_->has_unread()) stream_log(Level::Debug, "{}: eof", core_->name());
  co_return core_->read(buffer, async::now());
}

Task<> Stream::write(std::string_view bytes) {
  while (core_->can_write()) {
    bytes.remove_prefix(core_->write(bytes));
    if (bytes.empty()) co_return;
    if (core_->has_credit()) {
      co_await connection_->outbox.taken.wait();
    } else {
      stream_log(Level::Trace, "{}: no more credit left", core_->name());
      co_await core_->writable.wait();
    }
  }
  stream_log(Level::Debug, "{}: can no longer write", core_->name());
  throw IoError(IoErrorKind::WriteZero, fmt::format("{}: connection is closed", core_->name()));
}

Task<> Stream::shutdown() {
  core_->finish();
  co_return;
}

}  // namespace tavrin::link

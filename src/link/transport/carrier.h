#pragma once

#include <optional>
#include <string>

#include "async/child.h"
#include "async/spawn.h"
#include "link/multiplexer/mux.h"
#include "link/transport/ssh_command.h"

namespace tavrin::link {

/// A running ssh whose standard input and output are a link's byte stream. Releasing it closes the
/// pipes, kills and reaps the process, and only then deletes its known_hosts file.
class LinkCarrier final : public Carrier {
 public:
  /// Throws a `StubError`.
  explicit LinkCarrier(CarrierCommand command);

  async::ByteReader& reader() override { return *child_.output; }
  async::ByteWriter& writer() override { return *child_.input; }

  /// After the handshake, so that a process that is killed leaves no file. ssh has read it by then,
  /// and remembers the key for later key exchanges.
  void delete_known_hosts() { known_hosts_.reset(); }

  /// After a failed handshake: ends ssh and gives the last of what it wrote to standard error.
  Task<std::string> last_words();

 private:
  Task<> keep_stderr_tail();

  std::optional<platform::TempFile> known_hosts_;
  async::Child child_;
  std::string tail_;
  async::TaskHandle tail_task_;
};

}  // namespace tavrin::link

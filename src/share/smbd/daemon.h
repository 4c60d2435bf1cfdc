#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "async/spawn.h"
#include "link/transport/pipe.h"

namespace tavrin::share {

/// An smbd that we have launched, and the last of its output. Releasing it ends the daemon's
/// input, and with that the daemon.
class SmbdDaemon {
 public:
  explicit SmbdDaemon(link::ExecPipe pipe);
  SmbdDaemon(const SmbdDaemon&) = delete;

  /// Says how it ended. May be cancelled and repeated.
  Task<std::string> ended();

  /// Prints and logs its last output. `phase` is "startup" or "serving".
  Task<> finish_report(std::string_view phase);

 private:
  Task<> pump(async::ByteReader& output);
  void record(std::string_view chunk);
  void report(std::string_view phase) const;

  link::ExecPipe pipe_;
  bool echo_;
  std::string tail_;
  std::uint64_t total_bytes_ = 0;
  async::TaskHandle output_pump_;
  async::TaskHandle error_pump_;
};

}  // namespace tavrin::share

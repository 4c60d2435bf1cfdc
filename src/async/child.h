#pragma once

#include <memory>
#include <string>

#include "async/stream.h"
#include "async/task.h"
#include "platform/process.h"

namespace tavrin::async {

/// A child process on the event loop. Releasing it closes the pipes that it still has, then kills
/// and reaps the process.
class Child {
  platform::Process process_;

 public:
  /// Throws an `IoError`.
  explicit Child(const platform::Command& command);

  std::uint32_t id() const { return process_.id(); }
  void kill() { process_.kill(); }
  /// Reaps it if it has ended. From then on its id may be another process's.
  bool has_ended() { return process_.try_wait().has_value(); }

  /// Cancelling leaves the process running.
  Task<platform::ExitStatus> wait();

  /// Set for the streams given as `Stdio::Pipe`, and free to be moved out. Shutting `input` down,
  /// or releasing it, is the child's end of input.
  std::unique_ptr<ByteWriter> input;
  std::unique_ptr<ByteReader> output;
  std::unique_ptr<ByteReader> error;
};

struct ProcessOutput {
  platform::ExitStatus status;
  std::string output;  ///< Bytes, as is `error`.
  std::string error;
};

/// Runs a command to its end and collects its two outputs. `input`, if any, is its standard input;
/// it need not read it all. Cancelling kills the process.
Task<ProcessOutput> run_process(platform::Command command, std::string input = {});

}  // namespace tavrin::async

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/path.h"
#include "platform/handle.h"

namespace tavrin::platform {

enum class Stdio { Null, Pipe, Inherit };

enum class Lifetime {
  /// Stays in our job on Windows. On Linux it is killed when the thread that started it ends.
  Attached,
  /// May outlive us: it breaks away from our job, or gets a session of its own.
  Independent,
};

struct Command {
  /// A path, or a name to look up as `find_program` does.
  Path program;
  std::vector<std::string> args;
  /// Changes to our own environment; no value removes the variable.
  std::map<std::string, std::optional<std::string>> env;
  Stdio input = Stdio::Null;
  Stdio output = Stdio::Null;
  Stdio error = Stdio::Null;
  Lifetime lifetime = Lifetime::Attached;
  /// Windows: a console program gets no console window. Otherwise it shares ours, if we have one.
  bool hide_window = true;
  /// Windows: `args` go on the command line as they are, for programs with quoting of their own.
  bool raw_args = false;
  /// Neither Ctrl-C in the console or terminal that it shares with us nor, on Linux, a hang-up of
  /// that terminal ends it.
  bool deaf_to_terminal = false;
};

/// One argument of a Windows command line: the inverse of the C runtime's splitting, in which
/// backslashes are special only before a quote.
std::string quote_argument(std::string_view arg);

struct ExitStatus {
  std::optional<int> code;  ///< None when a signal ended the process.
  int signal = 0;

  bool success() const { return code == 0; }

  /// "exit code: 3" or "signal: 9".
  std::string describe() const;
};

/// Searches `PATH`, never the current directory. On Windows the system's folders (with its OpenSSH
/// and PowerShell folders) come first, folders of a POSIX layer are skipped, and our own folder is
/// searched only for our own programs.
/// Throws an `IoError` of the kind `NotFound`.
Path find_program(const Path& program);

/// A child process, which inherits nothing but its three streams. Releasing it kills and reaps it.
class Process {
 public:
  /// Our ends of the streams given as `Stdio::Pipe`, fit for the event loop.
  struct Pipes {
    Handle input;
    Handle output;
    Handle error;
  };

  /// Throws an `IoError`.
  explicit Process(const Command& command);
  Process(Process&&) noexcept = default;
  ~Process();

  std::uint32_t id() const { return id_; }
  Pipes take_pipes() { return std::move(pipes_); }

  /// A handle of its own that becomes ready when the process ends.
  Handle exit_notifier() const;

  std::optional<ExitStatus> try_wait() { return collect(Block::No); }
  ExitStatus wait() { return *collect(Block::Yes); }
  void kill() noexcept;

  /// Lets the process run on.
  void detach() &&;

 private:
  enum class Block { No, Yes };
  std::optional<ExitStatus> collect(Block block);

  Handle handle_;
  std::uint32_t id_ = 0;
  Pipes pipes_;
  std::optional<ExitStatus> status_;
};

}  // namespace tavrin::platform

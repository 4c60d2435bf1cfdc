#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/stream.h"
#include "link/transport/link_handle.h"
#include "link/verbs/verb.h"

// Commands and TCP streams in a container. A refusal by the host comes from the exit wait, not from
// the open. Failures are `StubError`s, except those of the byte streams.
namespace tavrin::link {

struct TerminalSize {
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
};

/// What a command's pipe needs beside its verb.
struct PipeOptions {
  std::vector<proto::EnvVar> env;
  bool pty = false;
  /// Only with `pty`.
  std::optional<TerminalSize> size;
};

/// A command to run in a container.
struct ExecRequest {
  ContainerSelector selector;
  std::vector<std::string> argv;
  /// None for the container's default user.
  std::optional<std::string> user;
  /// Its `pty` is the verb's too.
  PipeOptions options;
};

/// The verb of the request; its options go to `open_pipe` beside it.
ExecVerb exec_verb_from_request(const ExecRequest& request);

/// How a command or a TCP stream ends.
class ExitWait {
 public:
  virtual ~ExitWait() = default;

  /// A command's exit code, or 128 plus its signal, once both outputs have been read to their end
  /// or released; fails if the loss of the link cut one short. Zero for a TCP stream. May be
  /// cancelled and repeated.
  virtual Task<int> wait() = 0;
};

/// These never wait, and are lost only with the link. Of the resizes that wait, the last counts.
struct ProcessControl {
  void resize(TerminalSize size) const;
  void signal(std::uint32_t number) const;

  CommandSender commands;
  std::uint64_t operation_id;
};

/// Each member may be moved out, used by another task, or released on its own.
struct ExecPipe {
  /// Only a shutdown ends a command's input. Releasing a TCP stream's cancels the operation: at
  /// once if it was not shut down, else when `output` is released too.
  std::unique_ptr<async::ByteWriter> input;
  std::unique_ptr<async::ByteReader> output;
  /// Null for a TCP stream, which has no `control` either.
  std::unique_ptr<async::ByteReader> error;
  std::unique_ptr<ExitWait> exit;
  std::optional<ProcessControl> control;
};

/// The link must outlive these two calls, not the pipe. Refuses any verb but an exec. A TCP stream
/// leaves the streams that the link keeps for commands (`streams_kept_code`).
Task<ExecPipe> open_pipe(const LinkHandle& link, const Verb& verb, PipeOptions options);
Task<ExecPipe> open_tcpip(const LinkHandle& link, std::string workspace_id, std::string host,
                          std::uint32_t port);

struct ExecOutput {
  int exit_status;
  std::string output;  ///< Bytes, as is `error`.
  std::string error;
};

/// Feeds a command all of `input`, which it need not read, and collects the rest. An output of more
/// than 16 MiB fails it, and releasing the pipe then ends the command.
Task<ExecOutput> exec_collect(ExecPipe pipe, std::string input = {});

}  // namespace tavrin::link

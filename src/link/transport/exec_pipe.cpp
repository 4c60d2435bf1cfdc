#include <algorithm>
#include <limits>

#include "async/event.h"
#include "async/race.h"
#include "base/scope.h"
#include "link/transport/pipe.h"

namespace tavrin::link {
namespace {

/// Far beyond what a command run for its answer prints, and little enough to hold.
constexpr std::size_t max_collected = 16 << 20;

/// What the exit wait needs to know of one output.
struct DrainSignal {
  async::Event drained;
  bool cut_short = false;
};

class InputWriter final : public async::ByteWriter {
 public:
  explicit InputWriter(std::shared_ptr<Stream> stream) : stream_(std::move(stream)) {}

  Task<> write(std::string_view bytes) override { return stream_->write(bytes); }
  Task<> shutdown() override { return stream_->shutdown(); }

 private:
  std::shared_ptr<Stream> stream_;
};

class OutputReader final : public async::ByteReader {
 public:
  explicit OutputReader(std::shared_ptr<Stream> stream) : stream_(std::move(stream)) {}
  ~OutputReader() override { signal->drained.set(); }

  Task<std::size_t> read_some(std::span<char> buffer) override {
    const std::size_t size = co_await stream_->read_some(buffer);
    if (size == 0) {
      signal->cut_short = stream_->lost();
      signal->drained.set();
    }
    co_return size;
  }

  const std::shared_ptr<DrainSignal> signal = std::make_shared<DrainSignal>();

 private:
  std::shared_ptr<Stream> stream_;
};

int exit_status_of(const proto::ExecResult& result) {
  constexpr int signal_base = 128;
  if (result.term_signal == 0) return result.exit_code;
  return signal_base +
         std::clamp(result.term_signal, 0, std::numeric_limits<int>::max() - signal_base);
}

class CommandExit final : public ExitWait {
 public:
  CommandExit(OperationHandle operation, const OutputReader& output, const OutputReader& error)
      : operation_(std::move(operation)), outputs_{output.signal, error.signal} {}

  Task<int> wait() override {
    const Terminal terminal = co_await operation_.wait_terminal();
    if (!terminal) throw StubError::status(terminal.error());
    const auto result = decode_result<proto::ExecResult>(*terminal);
    for (const auto& output : outputs_) {
      co_await output->drained.wait();
      // The result can overtake the output, and must not vouch for a short file.
      if (output->cut_short) throw StubError::status(link_lost_status());
    }
    co_return exit_status_of(result);
  }

 private:
  OperationHandle operation_;
  std::array<std::shared_ptr<DrainSignal>, 2> outputs_;
};

/// Completes the verb's parameters with the streams and the options.
proto::ExecParams exec_params(std::optional<proto::Params> params, PipeOptions options,
                              const Stream& stdio, const Stream& errors) {
  auto* exec = params ? std::get_if<proto::ExecParams>(&*params) : nullptr;
  if (!exec) throw StubError::protocol("exec pipe on a non-exec verb");
  exec->stdio_stream = stdio.id();
  exec->stderr_stream = errors.id();
  exec->env = std::move(options.env);
  exec->alloc_pty = options.pty;
  if (options.pty && options.size) {
    exec->pty_cols = options.size->columns;
    exec->pty_rows = options.size->rows;
  }
  return std::move(*exec);
}

Task<ExecPipe> open_exec_pipe(const LinkHandle& link, std::optional<proto::Params> params,
                              PipeOptions options) {
  const auto stdio = co_await link.open_bound_stream();
  // A command gets no cancel. Only this tells the host that nobody reads its output any more.
  stdio->reset_if_released_early();
  const auto errors = co_await link.open_bound_stream();
  OperationHandle operation = co_await link.run_operation(
      exec_params(std::move(params), std::move(options), *stdio, *errors), ProgressUse::Dropped,
      {stdio, errors});

  const ProcessControl control{link.commands(), operation.id()};
  auto output = std::make_unique<OutputReader>(stdio);
  auto error = std::make_unique<OutputReader>(errors);
  auto exit = std::make_unique<CommandExit>(std::move(operation), *output, *error);
  co_return ExecPipe{.input = std::make_unique<InputWriter>(stdio),
                     .output = std::move(output),
                     .error = std::move(error),
                     .exit = std::move(exit),
                     .control = control};
}

/// All of an output, which gives up past the bound. `name` says which.
Task<std::string> collect(async::ByteReader& output, std::string_view name) {
  std::string bytes = co_await async::read_up_to(output, max_collected + 1);
  if (bytes.size() > max_collected) {
    throw StubError::too_long(
        fmt::format("{} of the command exceeds {}-byte cap", name, max_collected));
  }
  co_return bytes;
}

Task<> feed(async::ByteWriter& writer, std::string_view input) {
  try {
    co_await writer.write(input);
    co_await writer.shutdown();
  } catch (const IoError&) {
    // The exit status tells whether the command minded.
  }
}

}  // namespace

void ProcessControl::resize(TerminalSize size) const {
  commands.post({proto::PtyResize{operation_id, size.columns, size.rows}});
}

void ProcessControl::signal(std::uint32_t number) const {
  commands.post({proto::Signal{operation_id, number}});
}

ExecVerb exec_verb_from_request(const ExecRequest& request) {
  ExecVerb verb;
  verb.selector = request.selector;
  verb.argv = request.argv;
  verb.user = request.user;
  verb.pty = request.options.pty;
  return verb;
}

Task<ExecPipe> open_pipe(const LinkHandle& link, const Verb& verb, PipeOptions options) {
  return open_exec_pipe(link, verb.link_params(), std::move(options));
}

Task<ExecOutput> exec_collect(ExecPipe pipe, std::string input) {
  const ScopeExit may_be_secret([&] { wipe(input); });
  auto [fed, output, error] =
      co_await async::join(feed(*pipe.input, input), collect(*pipe.output, "standard output"),
                           collect(*pipe.error, "standard error"));
  co_return ExecOutput{co_await pipe.exit->wait(), std::move(output), std::move(error)};
}

}  // namespace tavrin::link

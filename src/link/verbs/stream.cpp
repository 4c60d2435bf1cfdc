#include "link/verbs/stream.h"

#include <algorithm>

namespace tavrin::link {
namespace {

constexpr std::uint32_t full = 100;

std::optional<std::string> unless_empty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::uint32_t> unless_zero(std::uint32_t number) {
  if (number == 0) return std::nullopt;
  return number;
}

VerbProgress progress_of(proto::OperationProgress message) {
  return {.phase = unless_empty(std::move(message.phase)),
          .msg = unless_empty(std::move(message.msg)),
          .container_id = unless_empty(std::move(message.container_id)),
          .percent = unless_zero(std::min(message.percent, full)),
          .ix = unless_zero(message.ix),
          .of = unless_zero(message.of)};
}

Task<VerbStream> start_verb(const LinkHandle& link, std::optional<proto::Params> params) {
  if (!params) throw StubError::protocol("verb has no link params (v1-only verb on v2 link)");
  ResultDecoder decoder = result_decoder_for(*params);
  OperationHandle operation = co_await link.run_operation(std::move(*params), ProgressUse::Read);
  co_return VerbStream(std::move(operation), std::move(decoder));
}

}  // namespace

VerbStream::VerbStream(OperationHandle operation, ResultDecoder decoder)
    : running_(Running{std::move(operation), std::move(decoder)}) {}

Task<std::optional<VerbEvent>> VerbStream::next() {
  if (!running_) co_return std::nullopt;
  // The progress closes behind the last message that came before the result.
  if (auto progress = co_await running_->operation.next_progress()) {
    co_return progress_of(std::move(*progress));
  }
  VerbEvent event = last_event(co_await running_->operation.wait_terminal());
  running_.reset();
  co_return event;
}

VerbEvent VerbStream::last_event(const Terminal& terminal) const {
  if (!terminal) {
    return VerbEnvelope{.error = VerbError{terminal.error().wire_code, terminal.error().message}};
  }
  try {
    return VerbEnvelope{.ok = true, .value = running_->decoder(*terminal)};
  } catch (const StubError& error) {
    return error;
  }
}

Task<VerbStream> run_verb(const LinkHandle& link, const Verb& verb) {
  return start_verb(link, verb.link_params());
}

}  // namespace tavrin::link

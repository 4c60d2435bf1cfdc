#include "link/verbs/dispatch.h"

namespace tavrin::link {
namespace {

/// The value of a success; throws for anything else.
Json success_value(VerbEnvelope envelope) {
  if (!envelope.value && !envelope.ok && envelope.error) {
    throw StubError::bouncer_status(std::move(envelope.error->code),
                                    std::move(envelope.error->message));
  }
  if (!envelope.value || !envelope.ok || envelope.error) {
    throw StubError::protocol("verb result envelope was malformed (ok / value / error mismatch)");
  }
  return std::move(*envelope.value);
}

template <typename Record>
Record read_record(const Json& value);

template <>
LifecycleSingle read_record(const Json& value) {
  return lifecycle_single_from_value(value);
}

template <>
UpResult read_record(const Json& value) {
  return up_result_from_value(value);
}

template <>
std::vector<ListContainer> read_record(const Json& value) {
  return visit_list_container_elements(value);
}

template <typename Record>
Task<Record> drain(VerbStream stream) {
  while (auto event = co_await stream.next()) {
    if (auto* envelope = std::get_if<VerbEnvelope>(&*event)) {
      co_return decode_verb_envelope<Record>(std::move(*envelope));
    }
    if (const auto* error = std::get_if<StubError>(&*event)) throw *error;
  }
  throw StubError::protocol("verb stream ended without Result");
}

}  // namespace

template <typename Record>
Record decode_verb_envelope(VerbEnvelope envelope) {
  const Json value = success_value(std::move(envelope));
  try {
    return read_record<Record>(value);
  } catch (const Error&) {
    // Why it did not fit is of no use to anybody who could see it.
    throw StubError::protocol("verb result value did not match expected schema");
  }
}

template LifecycleSingle decode_verb_envelope(VerbEnvelope);
template UpResult decode_verb_envelope(VerbEnvelope);
template std::vector<ListContainer> decode_verb_envelope(VerbEnvelope);

Task<std::vector<ListContainer>> await_list_result(const LinkHandle& link, ListVerb verb) {
  co_return co_await drain<std::vector<ListContainer>>(co_await run_verb(link, verb));
}

Task<LifecycleSingle> await_lifecycle_result(VerbStream stream) {
  return drain<LifecycleSingle>(std::move(stream));
}

Task<UpResult> await_up_result(VerbStream stream) { return drain<UpResult>(std::move(stream)); }

}  // namespace tavrin::link

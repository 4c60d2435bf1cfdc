#pragma once

#include <vector>

#include "async/event.h"
#include "link/verbs/records.h"
#include "link/verbs/stream.h"

// Runs a verb to its result and reads its record. Failures are `StubError`s: `BouncerStatus` for
// the host's refusal or the loss of the link, `ProtocolError` for a result that fits no record, and
// `Cancelled` once the caller's signal is set. None of these waits has a limit of its own, and
// cancelling one leaves the verb running at the host.
namespace tavrin::link {

/// The record of a success; one of `LifecycleSingle`, `UpResult` or a vector of `ListContainer`.
template <typename Record>
Record decode_verb_envelope(VerbEnvelope envelope);

/// The stream's next event, or none at its end. Throws `Cancelled` once `cancel` is set, even if an
/// event is ready as well.
Task<std::optional<VerbEvent>> poll_verb_stream(VerbStream& stream, const async::Event& cancel);

/// In the host's order. The link must outlive the call.
Task<std::vector<ListContainer>> await_list_result(const LinkHandle& link, ListVerb verb);

/// The stream of a `start`, `stop` or `destroy`. `cancel` must outlive the call.
Task<LifecycleSingle> await_lifecycle_result(VerbStream stream, const async::Event& cancel);

/// The stream of an `up`. `cancel` must outlive the call.
Task<UpResult> await_up_result(VerbStream stream, const async::Event& cancel);

}  // namespace tavrin::link

#pragma once

#include <vector>

#include "link/verbs/records.h"
#include "link/verbs/stream.h"

// Runs a verb to its result and reads its record. Failures are `StubError`s: `BouncerStatus` for
// the host's refusal or the loss of the link, and `ProtocolError` for a result that fits no record.
// None of these waits has a limit of its own, and cancelling one leaves the verb running at the
// host.
namespace tavrin::link {

/// The record of a success; one of `LifecycleSingle`, `UpResult` or a vector of `ListContainer`.
template <typename Record>
Record decode_verb_envelope(VerbEnvelope envelope);

/// In the host's order. The link must outlive the call.
Task<std::vector<ListContainer>> await_list_result(const LinkHandle& link, ListVerb verb);

/// The stream of a `start`, `stop` or `destroy`.
Task<LifecycleSingle> await_lifecycle_result(VerbStream stream);

/// The stream of an `up`.
Task<UpResult> await_up_result(VerbStream stream);

}  // namespace tavrin::link

#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "link/proto/messages.h"
#include "link/verbs/records.h"

// From the encoded result of a verb that ended well to the JSON value that its record is read
// from.
namespace tavrin::link {

/// Throws a `StubError`: `Transport` for a result that does not decode, `ProtocolError` for an
/// operation whose result travels elsewhere.
using ResultDecoder = std::function<Json(std::string_view result)>;

/// By the kind of operation.
ResultDecoder result_decoder_for(const proto::Params& params);

/// For the operation of `verb_word`, such as "exec" or "data-access", whose results are not read
/// here.
ResultDecoder no_result_decoder(std::string verb_word);

/// "created", "running" and so on; empty for any number but those six.
std::string container_state_word(std::int32_t state);

enum class LifecycleOutcome { Started, Stopped, Destroyed, NoChange, Error, Unknown };

/// Exact words only: any other, empty or in capitals, is `Unknown`.
LifecycleOutcome parse_lifecycle_outcome(std::string_view word);

struct LifecycleSingleWithOutcome {
  std::string container_id;
  std::string name;
  LifecycleOutcome outcome;
};

LifecycleSingleWithOutcome lifecycle_single_with_outcome(LifecycleSingle single);

}  // namespace tavrin::link

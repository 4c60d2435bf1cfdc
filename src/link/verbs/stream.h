#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/json.h"
#include "link/transport/link_handle.h"
#include "link/verbs/results.h"
#include "link/verbs/verb.h"

// A verb as one operation on the link: what the host reports while it works, then its result.
namespace tavrin::link {

/// What the host says it is doing. Empty texts and zero numbers are none.
struct VerbProgress {
  std::optional<std::string> phase;
  std::optional<std::string> msg;
  std::optional<std::string> container_id;
  /// At most 100.
  std::optional<std::uint32_t> percent;
  std::optional<std::uint32_t> ix;
  std::optional<std::uint32_t> of;
};

/// A failure that the host reported, or the loss of the link.
struct VerbError {
  /// A status word such as "verb_disabled" or "transport_lost".
  std::string code;
  std::string message;
};

/// A success has a value and no error, a failure an error and no value.
struct VerbEnvelope {
  bool ok = false;
  std::optional<Json> value;
  std::optional<VerbError> error;
};

/// A `StubError` is a result that could not be read.
using VerbEvent = std::variant<VerbProgress, VerbEnvelope, StubError>;

/// Progress, then one envelope or one error, then the end. Releasing it early sends nothing.
class VerbStream {
 public:
  VerbStream(OperationHandle operation, ResultDecoder decoder);

  /// None after the last event. May be cancelled without losing one.
  Task<std::optional<VerbEvent>> next();

 private:
  struct Running {
    OperationHandle operation;
    ResultDecoder decoder;
  };

  VerbEvent last_event(const Terminal& terminal) const;

  std::optional<Running> running_;
};

/// Throws a `StubError` if the verb has no form on the link or the link has ended. The link must
/// outlive the call, not the stream.
Task<VerbStream> run_verb(const LinkHandle& link, const Verb& verb);

}  // namespace tavrin::link

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.h"

// The process-wide list of texts that the log shows as "[redacted]". Any thread may use it.
namespace tavrin::logging {

/// A text of fewer than 8 bytes is ignored: hiding it would garble ordinary words.
void register_secret(std::string_view text);

/// Holds a component's current secret, so that renewing it does not grow the list.
class SecretSlot {
  friend void register_slot_secret(SecretSlot& slot, std::string_view text);
  Secret current_;
};

/// Takes the slot's previous secret off the list and puts `text` on it.
void register_slot_secret(SecretSlot& slot, std::string_view text);

/// The list at one moment; later registrations do not change it.
using SecretList = std::shared_ptr<const std::vector<Secret>>;

SecretList registered_secrets();

/// Null if that would have to wait, which a panic must not.
SecretList try_registered_secrets();

/// Hides every byte of every occurrence, also where secrets overlap.
std::string redact_text(std::string_view text, const std::vector<Secret>& secrets);

}  // namespace tavrin::logging

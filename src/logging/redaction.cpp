/*
 * Keeps the process-wide list of secrets and replaces them in texts. A published list is never
 * altered: each change builds a new vector under the mutex and swaps the shared pointer. A reader
 * therefore holds the mutex only while it copies the pointer, and searches its snapshot without a
 * lock.
 */
#include "logging/redaction.h"

#include <algorithm>
#include <mutex>

namespace tavrin::logging {
namespace {

constexpr std::size_t min_secret_bytes = 8;

struct SecretRegistry {
  /// Publishes a new list without `removed` and with `added`. The caller holds the mutex.
  void change(std::string_view removed, std::string_view added) {
    std::vector<Secret> next;
    for (const Secret& secret : *list) {
      // Leaving out `added` as well keeps a text that is registered twice from being listed twice.
      if (secret.expose() != removed && secret.expose() != added) next.push_back(secret.clone());
    }
    // The limit also keeps empty texts off the list. In `redact_text` an empty needle would match
    // at the same place forever.
    if (added.size() >= min_secret_bytes) next.emplace_back(std::string(added));
    list = std::make_shared<const std::vector<Secret>>(std::move(next));
  }

  std::mutex mutex;
  SecretList list = std::make_shared<const std::vector<Secret>>();
};

// Never destroyed: threads that exit does not join may still log.
SecretRegistry& registry() {
  static auto* const instance = new SecretRegistry;
  return *instance;
}

}  // namespace

void register_secret(std::string_view text) {
  const std::scoped_lock lock(registry().mutex);
  // The empty `removed` matches no entry, since none is shorter than 8 bytes.
  registry().change({}, text);
}

void register_slot_secret(SecretSlot& slot, std::string_view text) {
  const std::scoped_lock lock(registry().mutex);
  registry().change(slot.current_.expose(), text);
  slot.current_ = Secret(std::string(text));
}

SecretList registered_secrets() {
  const std::scoped_lock lock(registry().mutex);
  return registry().list;
}

SecretList try_registered_secrets() {
  const std::unique_lock lock(registry().mutex, std::try_to_lock);
  return lock ? registry().list : nullptr;
}

std::string redact_text(std::string_view text, const std::vector<Secret>& secrets) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const Secret& secret : secrets) {
    const std::string_view needle = secret.expose();
    for (auto at = text.find(needle); at != text.npos; at = text.find(needle, at + needle.size())) {
      spans.emplace_back(at, at + needle.size());
    }
  }
  std::ranges::sort(spans);

  std::string redacted;
  std::size_t done = 0;
  for (const auto& [start, end] : spans) {
    // The spans are sorted by their start. One that begins inside covered text adds no second mark
    // but may extend the cover: 2 to 10 and 6 to 14 give a single "[redacted]", and the text goes
    // on at 14.
    if (start >= done) redacted.append(text.substr(done, start - done)).append("[redacted]");
    done = std::max(done, end);
  }
  return redacted.append(text.substr(done));
}

}  // namespace tavrin::logging

#include "cli/deed.h"

#include <optional>

namespace tavrin::cli {
namespace {

/// One command runs in a process, on the runtime's one thread.
std::optional<Task<>>& owed() {
  static std::optional<Task<>> telling;
  return telling;
}

}  // namespace

void owe_telling(Task<> telling) { owed() = std::move(telling); }

void told() { owed().reset(); }

Task<> pay_owed_telling() {
  // Out of the slot first, so that nothing is owed twice.
  if (auto telling = std::exchange(owed(), std::nullopt)) co_await *telling;
}

}  // namespace tavrin::cli

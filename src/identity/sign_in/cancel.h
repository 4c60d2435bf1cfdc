#pragma once

#include "async/race.h"
#include "identity/error.h"
#include "identity/sign_in/sign_in.h"

namespace tavrin::identity {

/// The task's result, or `UserCancelled` if the caller's wait for a cancel ends first.
template <typename T>
Task<T> or_cancel(Task<T> task, const CancelSignal& cancelled) {
  auto outcome = co_await async::race(cancelled(), std::move(task));
  if (outcome.index() == 0) throw IdentityError::user_cancelled();
  co_return std::get<1>(std::move(outcome));
}

}  // namespace tavrin::identity

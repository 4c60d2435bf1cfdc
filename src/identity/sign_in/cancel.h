#pragma once

#include "async/event.h"
#include "async/race.h"
#include "identity/error.h"

namespace tavrin::identity {

/// The task's result, or `UserCancelled` if the signal is set before it ends or starts.
template <typename T>
Task<T> or_cancel(Task<T> task, const async::Event& cancel) {
  auto outcome = co_await async::race(cancel.wait(), std::move(task));
  if (outcome.index() == 0) throw IdentityError::user_cancelled();
  co_return std::get<1>(std::move(outcome));
}

}  // namespace tavrin::identity

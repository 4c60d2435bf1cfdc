#pragma once

#include "async/blocking.h"
#include "async/race.h"
#include "identity/error.h"

namespace tavrin::identity {

/// A wait that ends when the caller wants the sign-in to stop, and at once ever after. The sign-in
/// waits for it beside each wait for the browser or a server and each wait for a lock that another
/// process holds, and at no other time, so that a step which changes files runs to its end. It is
/// what gives up those lock waits.
using CancelSignal = async::GiveUp;

/// The task's result, or `UserCancelled` if the caller's wait for a cancel ends first.
template <typename T>
Task<T> or_cancel(Task<T> task, const CancelSignal& cancelled) {
  auto outcome = co_await async::race(cancelled(), std::move(task));
  if (outcome.index() == 0) throw IdentityError::user_cancelled();
  co_return std::get<1>(std::move(outcome));
}

}  // namespace tavrin::identity

#pragma once

#include <exception>
#include <expected>

#include "async/task.h"
#include "async/wait_queue.h"

namespace tavrin::async::detail {

/// A result or a failure on its way to a task that may have stopped waiting for it.
template <typename T>
class Outcome {
 public:
  using Result = std::expected<Value<T>, std::exception_ptr>;

  void deliver(Result result) {
    result_.emplace(std::move(result));
    delivered_.wake_all();
  }

  bool delivered() const { return result_.has_value(); }

  Task<T> take() {
    while (!result_) co_await delivered_.wait();
    if (!*result_) std::rethrow_exception(result_->error());
    if constexpr (!std::is_void_v<T>) co_return std::move(**result_);
  }

 private:
  std::optional<Result> result_;
  WaitQueue delivered_;
};

}  // namespace tavrin::async::detail

#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tavrin::async {

template <typename T = void>
class Task;

/// What stands for a task's result where `void` cannot.
template <typename T>
using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

namespace detail {

struct PromiseBase {
  struct ResumeWaiter : std::suspend_always {
    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept {
      return self.promise().waiter;
    }
  };

  std::suspend_always initial_suspend() noexcept { return {}; }
  ResumeWaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { failure = std::current_exception(); }

  std::coroutine_handle<> waiter = std::noop_coroutine();
  std::exception_ptr failure;
};

template <typename T>
struct Promise : PromiseBase {
  Task<T> get_return_object() noexcept;

  template <typename U = T>
    requires std::convertible_to<U, T>
  void return_value(U&& result) {
    value.emplace(std::forward<U>(result));
  }

  std::optional<T> value;
};

template <>
struct Promise<void> : PromiseBase {
  Task<> get_return_object() noexcept;
  void return_void() noexcept {}
};

/// Lets the runtime and the combinators drive a task by hand.
struct Driver;

}  // namespace detail

/// A coroutine that starts when it is awaited or spawned.
///
/// Destroying a task cancels it, there and then: its locals are destroyed as if it had returned
/// from the wait that it is in, and none of its code runs again. So cancellation is not an
/// exception, clean-up belongs in destructors, and a task may use whatever outlives it.
///
/// Take parameters by value. A reference, a view or `this` is safe only if the caller awaits the
/// task at once, or if the object outlives the task's keeper: a member of the keeper declared
/// before the handle, or what the keeper was itself lent. Never make a capturing lambda a
/// coroutine.
template <typename T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;

  Task(Task&& other) noexcept : coroutine_(std::exchange(other.coroutine_, {})) {}
  Task& operator=(Task other) noexcept {
    std::swap(coroutine_, other.coroutine_);
    return *this;
  }
  ~Task() {
    if (coroutine_) coroutine_.destroy();
  }

  bool await_ready() const noexcept { return false; }

  std::coroutine_handle<> await_suspend(std::coroutine_handle<> waiter) noexcept {
    coroutine_.promise().waiter = waiter;
    return coroutine_;
  }

  T await_resume() {
    promise_type& promise = coroutine_.promise();
    if (promise.failure) std::rethrow_exception(promise.failure);
    if constexpr (!std::is_void_v<T>) return std::move(*promise.value);
  }

 private:
  friend promise_type;
  friend detail::Driver;

  explicit Task(promise_type& promise)
      : coroutine_(std::coroutine_handle<promise_type>::from_promise(promise)) {}

  std::coroutine_handle<promise_type> coroutine_;
};

namespace detail {

template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(*this);
}

inline Task<> Promise<void>::get_return_object() noexcept { return Task<>(*this); }

struct Driver {
  static std::coroutine_handle<> coroutine(auto& task) { return task.coroutine_; }
  static PromiseBase& promise(auto& task) { return task.coroutine_.promise(); }

  /// The result of a task that has ended.
  template <typename T>
  static Value<T> result(Task<T>& task) {
    if constexpr (std::is_void_v<T>) {
      task.await_resume();
      return {};
    } else {
      return task.await_resume();
    }
  }
};

}  // namespace detail
}  // namespace tavrin::async

namespace tavrin {
using async::Task;
}

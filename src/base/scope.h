#pragma once

#include <memory>
#include <utility>

namespace tavrin::inline base {

/// Runs an action when the scope is left, which includes the cancellation of a task.
template <typename Action>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(Action action) : action_(std::move(action)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (armed_) action_();
  }

  void dismiss() { armed_ = false; }

 private:
  Action action_;
  bool armed_ = true;
};

template <auto release>
struct ReleaseWith {
  void operator()(auto* object) const { release(object); }
};

/// An object of a C library with the function that frees it: `Owned<X509, X509_free>`.
template <typename T, auto release>
using Owned = std::unique_ptr<T, ReleaseWith<release>>;

}  // namespace tavrin::inline base

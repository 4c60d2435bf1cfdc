#pragma once

#include <string>

#include "async/task.h"
#include "base/error.h"

namespace tavrin::async {

/// Runs a task, whose failure becomes the plain `Error` "<context>: <its message>".
template <typename T>
Task<T> with_context(std::string context, Task<T> task) {
  try {
    co_return co_await task;
  } catch (const Error& error) {
    throw Error(fmt::format("{}: {}", context, error));
  }
}

}  // namespace tavrin::async

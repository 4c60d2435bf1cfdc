#include "platform/process.h"

namespace tavrin::platform {

std::string ExitStatus::describe() const {
  return code ? fmt::format("exit code: {}", *code) : fmt::format("signal: {}", signal);
}

}  // namespace tavrin::platform

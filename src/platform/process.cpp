#include "platform/process.h"

namespace tavrin::platform {

std::string ExitStatus::describe() const {
  // Windows documents the codes of crashes in hexadecimal.
  if (code && *code < 0) return fmt::format("exit code: {:#x}", static_cast<std::uint32_t>(*code));
  return code ? fmt::format("exit code: {}", *code) : fmt::format("signal: {}", signal);
}

}  // namespace tavrin::platform

/*
 * Puts exit statuses into words and quotes arguments for Windows command lines.
 */
#include "platform/process.h"

namespace tavrin::platform {

std::string ExitStatus::describe() const {
  // Windows documents the codes of crashes in hexadecimal.
  if (code && *code < 0) return fmt::format("exit code: {:#x}", static_cast<std::uint32_t>(*code));
  return code ? fmt::format("exit code: {}", *code) : fmt::format("signal: {}", signal);
}

std::string quote_argument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == arg.npos) return std::string(arg);
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    // The run before a quote is already written once; two backslashes thus become five, read back
    // as two and a literal quote.
    if (c == '"') quoted.append(backslashes + 1, '\\');
    backslashes = c == '\\' ? backslashes + 1 : 0;
    quoted += c;
  }
  return quoted.append(backslashes, '\\') + '"';
}

}  // namespace tavrin::platform

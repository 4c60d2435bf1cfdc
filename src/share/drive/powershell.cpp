#include "share/drive/powershell.h"

#include "async/child.h"
#include "base/text.h"
#include "share/drive/error.h"

namespace tavrin::share {
namespace {

constexpr auto program = "powershell.exe";

Task<async::ProcessOutput> run_script(std::string script, std::string input) {
  try {
    co_return co_await async::run_process(
        {.program = program,
         .args = {"-NoProfile", "-NonInteractive", "-Command", std::move(script)},
         .hide_window = false},
        std::move(input));
  } catch (const IoError& error) {
    throw MountError(MountErrorKind::Spawn, fmt::format("could not spawn {}: {}", program, error));
  }
}

}  // namespace

void refuse_nul(std::string_view value) {
  if (value.contains('\0')) throw bad_mount_argument("contains a NUL byte");
}

std::string quote_for_powershell(std::string_view value) {
  refuse_nul(value);
  std::string quoted(value);
  // PowerShell ends a string at any of these.
  for (const std::string_view mark : {"'", "\u2018", "\u2019", "\u201A", "\u201B"}) {
    quoted = replace_all(quoted, mark, fmt::format("{0}{0}", mark));
  }
  return quoted;
}

Task<std::string> run_powershell(PowerShellRun run) {
  const auto [status, output, error] =
      co_await run_script(std::move(run.script), std::move(run.input));
  if (status.success()) co_return decode_lossy(output);

  std::string reason(trim(decode_lossy(error)));
  if (reason.empty()) reason = fmt::format("{} {}", run.silent_failure, status.describe());
  throw MountError(MountErrorKind::PowerShellFailed, "PowerShell failed: " + reason);
}

}  // namespace tavrin::share

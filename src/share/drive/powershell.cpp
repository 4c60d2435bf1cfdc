#include "share/drive/powershell.h"

#include "async/child.h"
#include "base/text.h"
#include "platform/system.h"
#include "share/drive/error.h"

namespace tavrin::share {
namespace {

constexpr auto program = "powershell.exe";

// Progress records and an error's position block would reach our stderr as noise.
constexpr auto script_frame =
    "$ProgressPreference = 'SilentlyContinue'; try {{ {} }} "
    "catch {{ [Console]::Error.WriteLine($_.Exception.Message); exit 1 }}";

Task<async::ProcessOutput> run_script(std::string script, std::string input) {
  try {
    co_return co_await async::run_process(
        {.program = program,
         .args = {"-NoProfile", "-NonInteractive", "-Command", fmt::format(script_frame, script)},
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
  if (status.success()) co_return platform::decode_program_output(output);

  std::string reason(trim(platform::decode_program_output(error)));
  if (reason.empty()) reason = fmt::format("{} {}", run.silent_failure, status.describe());
  throw MountError(MountErrorKind::PowerShellFailed, "PowerShell failed: " + reason);
}

}  // namespace tavrin::share

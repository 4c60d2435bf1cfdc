#include "share/drive/powershell.h"

#include "async/child.h"
#include "base/text.h"
#include "config/ssh_config.h"
#include "platform/system.h"
#include "share/drive/error.h"

namespace tavrin::share {
namespace {

constexpr auto program = "powershell.exe";

// Every error stops the script, so that its catch sees it and passes on only the message, as
// UTF-8 bytes, which no code page can spoil; left to itself, PowerShell would print the whole
// record ("At line:1 char:…", "+ CategoryInfo …") and go on. Progress records would reach our
// stderr as noise too. Where a policy holds PowerShell to Constrained Language Mode, .NET calls
// are refused, so the scripts keep to cmdlets there and the message comes on stdout after a NUL,
// in the code page that it would have had anyway.
constexpr auto script_frame =
    "$ProgressPreference = 'SilentlyContinue'; $ErrorActionPreference = 'Stop'; "
    "$full = $ExecutionContext.SessionState.LanguageMode -eq 'FullLanguage'; try {{ {} }} "
    "catch {{ $m = $_.Exception.Message; if ($full) {{ $b = [Text.Encoding]::UTF8.GetBytes($m); "
    "[Console]::OpenStandardError().Write($b, 0, $b.Length) }} else {{ Write-Output \"`0$m\" }}; "
    "exit 1 }}";

Task<async::ProcessOutput> run_script(std::string script, std::string input) {
  try {
    co_return co_await async::run_process(
        {.program = program,
         .args = {"-NoProfile", "-NonInteractive", "-Command", fmt::format(script_frame, script)},
         .hide_window = false},
        std::move(input));
  } catch (const IoError& error) {
    // Without Windows beneath it, a build has no PowerShell to map a drive with.
    if (error.kind() == IoErrorKind::NotFound && !platform::windows_build()) {
      throw MountError(MountErrorKind::Unsupported,
                       fmt::format("this build maps no drive: only the Windows build does; the "
                                   "share itself works for any SMB client, and `sftp {}` reaches "
                                   "the same files",
                                   config::bridge_alias));
    }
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
  if (const auto mark = output.rfind('\0'); reason.empty() && mark != std::string::npos) {
    reason = trim(platform::decode_program_output(std::string_view(output).substr(mark + 1)));
  }
  if (reason.empty()) reason = fmt::format("{} {}", run.silent_failure, status.describe());
  throw MountError(MountErrorKind::PowerShellFailed, "PowerShell failed: " + reason);
}

}  // namespace tavrin::share

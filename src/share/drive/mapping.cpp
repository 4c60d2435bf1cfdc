#include "share/drive/mapping.h"

#include <algorithm>

#include "base/text.h"
#include "config/ssh_config.h"
#include "logging/breakaway.h"
#include "platform/console.h"
#include "platform/launch.h"
#include "platform/system.h"
#include "share/drive/error.h"
#include "share/drive/powershell.h"

namespace tavrin::share {
namespace {

constexpr auto probe_script =
    "try {{ $m = Get-SmbMapping -LocalPath '{}:' -ErrorAction Stop; "
    "Write-Output (\"MAPPED`t{{0}}`t{{1}}\" -f $m.RemotePath, $m.Status) }} "
    "catch {{ if ($_.FullyQualifiedErrorId -like 'CmdletizationQuery_NotFound*') "
    "{{ Write-Output 'FREE' }} else {{ throw }} }}";

constexpr auto removal_script =
    "try {{ Remove-SmbMapping -LocalPath '{}:' -Force -UpdateProfile -ErrorAction Stop }} "
    "catch {{ if ($_.FullyQualifiedErrorId -notlike 'CmdletizationQuery_NotFound*') {{ throw }} }}";

// A StreamReader decodes UTF-8, where [Console]::In would use the console's code page. Constrained
// Language Mode refuses it, and `$input` reads in that code page, which keeps letters and digits
// whole: the share's own passwords are only those.
constexpr auto mapping_script =
    "$p = if ($full) {{ [IO.StreamReader]::new([Console]::OpenStandardInput()).ReadToEnd() }} "
    "else {{ {} -join @($input) }}; "
    "New-SmbMapping -LocalPath '{}:' -RemotePath '{}' -TcpPort {} -UserName '{}' -Password $p "
    "-ErrorAction Stop | Out-Null";

/// Said instead of reading a password that the mode's code page could not carry.
constexpr auto constrained_password =
    "throw 'PowerShell runs in Constrained Language Mode here, which keeps the password from "
    "reaching New-SmbMapping whole unless it is made of letters and digits, as the share''s own "
    "passwords are';";

// `New-SmbMapping -TcpPort` came with it; earlier Windows refuses the parameter.
constexpr std::uint32_t first_build_with_port = 26100;

struct DriveMapping {
  enum class State { Free, Healthy, Stale, OtherRemote };

  State state = State::Free;
  std::string remote_path;
};

using enum DriveMapping::State;

std::string remote_path_of(const ShareDrive& drive) { return R"(\\127.0.0.1\)" + drive.share; }

DriveMapping parse_probe(std::string_view output, const ShareDrive& drive) {
  auto fields = split(trim(output.substr(0, output.find('\n'))), '\t');
  if (fields.front() != "MAPPED") return {};
  fields.resize(3);
  const std::string remote_path(trim(fields[1]));
  if (!equals_ignoring_case(remote_path, remote_path_of(drive))) return {OtherRemote, remote_path};
  return {equals_ignoring_case(trim(fields[2]), "OK") ? Healthy : Stale, remote_path};
}

/// Every script holds the letter unquoted.
void check_letter(const ShareDrive& drive) {
  if (drive.letter.size() != 1 || !is_ascii_letter(drive.letter.front())) {
    throw bad_mount_argument("--drive must be a single ASCII letter");
  }
}

Task<DriveMapping> probe_drive_mapping(const ShareDrive& drive) {
  check_letter(drive);
  const std::string output =
      co_await run_powershell({.script = fmt::format(probe_script, drive.letter),
                               .silent_failure = "Get-SmbMapping probe exited"});
  co_return parse_probe(output, drive);
}

Task<> remove_mapping(const ShareDrive& drive) {
  co_await run_powershell({.script = fmt::format(removal_script, drive.letter)});
}

Task<> create_mapping(const MountRequest& request) {
  const std::string_view password = request.password.expose();
  refuse_nul(password);
  const bool plain = std::ranges::all_of(password, [](char c) { return is_ascii_alnum(c); });
  co_await run_powershell(
      {.script =
           fmt::format(mapping_script, plain ? "" : constrained_password, request.drive.letter,
                       quote_for_powershell(remote_path_of(request.drive)), request.port,
                       quote_for_powershell(request.user)),
       .input = std::string(password)});
}

void open_drive_in_explorer(const ShareDrive& drive) {
  try {
    platform::reveal_in_explorer(drive.letter + ":\\", logging::log_breakaway);
  } catch (const IoError&) {
    // The drive is mapped all the same.
  }
}

/// Windows keeps the mappings of each logon apart: those of an elevated token from those of the
/// user's own, unless a policy links the two, and those of another account, as a prompt of
/// `runas` or elevated with an administrator's credentials has, from the desktop user's always.
void warn_of_a_hidden_drive(const ShareDrive& drive) {
  if (platform::runs_elevated()) {
    if (platform::elevated_drives_are_shared()) return;
    platform::err_line(
        "[tavrin] warning: this runs elevated, and a drive that an elevated program maps is not "
        "seen by Explorer or any other program that runs without elevation; run `tavrin mount` "
        "from a prompt that is not elevated to see {}: there",
        drive.letter);
  } else if (platform::runs_as_desktop_user() == false) {
    platform::err_line(
        "[tavrin] warning: this runs as another user than the desktop's, and a drive that it maps "
        "is not seen by Explorer or any other program of the desktop's user; run `tavrin mount` "
        "from a prompt of that user to see {}: there",
        drive.letter);
  }
}

}  // namespace

void check_windows_build(std::optional<std::uint32_t> build) {
  if (!build || *build >= first_build_with_port) return;
  throw MountError(MountErrorKind::Unsupported,
                   fmt::format("the drive needs Windows 11 24H2 (build {}) or later, and this is "
                               "build {}; until then reach the files with `sftp {}`",
                               first_build_with_port, *build, config::bridge_alias));
}

Task<> map_share_drive(MountRequest request) {
  check_letter(request.drive);
  check_windows_build(platform::windows_build());
  warn_of_a_hidden_drive(request.drive);
  const auto [state, remote_path] = co_await probe_drive_mapping(request.drive);
  if (state == OtherRemote) {
    throw MountError(
        MountErrorKind::AlreadyMapped,
        fmt::format("{}: is already mapped to {} — disconnect it or pick another drive letter",
                    request.drive.letter, remote_path));
  }
  if (state == Stale) co_await remove_mapping(request.drive);
  if (state != Healthy) co_await create_mapping(request);
  open_drive_in_explorer(request.drive);
}

Task<> unmount_share(ShareDrive drive) {
  const DriveMapping mapping = co_await probe_drive_mapping(drive);
  if (mapping.state == Healthy || mapping.state == Stale) co_await remove_mapping(drive);
}

}  // namespace tavrin::share

"""`mount` and `unmount`, with a PowerShell that records what it is asked."""

import os
import socket
from pathlib import Path

import pytest

from harness import SCRATCH, wait_until, write_file

FRAME = ("$ProgressPreference = 'SilentlyContinue'; $ErrorActionPreference = 'Stop'; "
         "$full = $ExecutionContext.SessionState.LanguageMode -eq 'FullLanguage'; try {{ {} }} "
         "catch {{ $m = $_.Exception.Message; if ($full) {{ $b = [Text.Encoding]::UTF8.GetBytes($m); "
         "[Console]::OpenStandardError().Write($b, 0, $b.Length) }} else {{ Write-Output \"`0$m\" }}; "
         "exit 1 }}")
PROBE = ("""try { $m = Get-SmbMapping -LocalPath 'Z:' -ErrorAction Stop; """
         """Write-Output ("MAPPED`t{0}`t{1}" -f $m.RemotePath, $m.Status) } """
         """catch { if ($_.FullyQualifiedErrorId -like 'CmdletizationQuery_NotFound*') """
         """{ Write-Output 'FREE' } else { throw } }""", "")
REMOVE = ("try { Remove-SmbMapping -LocalPath 'Z:' -Force -UpdateProfile -ErrorAction Stop } "
          "catch { if ($_.FullyQualifiedErrorId -notlike 'CmdletizationQuery_NotFound*') { throw } }", "")
READ_INPUT = ("$p = if ($full) { [IO.StreamReader]::new([Console]::OpenStandardInput()).ReadToEnd() } "
              "else { {} -join @($input) }; ")
CONSTRAINED = ("throw 'PowerShell runs in Constrained Language Mode here, which keeps the password from "
               "reaching New-SmbMapping whole unless it is made of letters and digits, as the share''s own "
               "passwords are';")
MAP_SMB = "-Password $p -ErrorAction Stop | Out-Null"
MAP = (READ_INPUT.replace("{}", CONSTRAINED) +
       r"New-SmbMapping -LocalPath 'Z:' -RemotePath '\\127.0.0.1\tavrin-59' -TcpPort 1445 "
       f"-UserName 'ubuntu' {MAP_SMB}", "pass'wörd")
MOUNT = "mount", "--password", "pass'wörd"

HEALTHY = "MAPPED\t\\\\127.0.0.1\\TAVRIN-59\tOk\r\n"
STALE = "MAPPED\t\\\\127.0.0.1\\tavrin-59\tDisconnected\r\n"
FOREIGN = "MAPPED\t\\\\localhost\\tavrin-59\tOK\r\n"


# As PowerShell treats an error of New-SmbMapping: it ends the script only when the script asks for
# that, and then the frame's catch writes what it writes; otherwise PowerShell prints the whole
# record, in the OEM code page, and goes on.
NEW_SMB_MAPPING_FAILS = r"""[[ $4 == *New-SmbMapping* ]] || return 0
if [[ $4 == *"\$ErrorActionPreference = 'Stop'"* || $4 == *"New-SmbMapping "*"-ErrorAction Stop"* ]]; then
  if [[ $4 == *'$b = [Text.Encoding]::UTF8.GetBytes($m); [Console]::OpenStandardError().Write($b, 0, $b.Length)'* ]]; then
    cat message >&2
  else
    { cat message; printf '\r\n'; } | iconv -f UTF-8 -t CP850//TRANSLIT >&2
  fi
else
  { printf 'New-SmbMapping : '; cat message; printf '\r\nAt line:1 char:233\r\n+ ... New-SmbMapping -LocalPath ...\r\n'
    printf '    + CategoryInfo          : NotSpecified: (MSFT_SmbMapping) [New-SmbMapping], CimException\r\n'
    printf '    + FullyQualifiedErrorId : Windows System Error 85,New-SmbMapping\r\n'; } | iconv -f UTF-8 -t CP850//TRANSLIT >&2
fi
exit 1
"""


def framed(run):
    return FRAME.format(run[0]), run[1]


PROBE, REMOVE, MAP = map(framed, (PROBE, REMOVE, MAP))


# Wine gives its processes an administrator's full token, as "Run as administrator" does.
ELEVATED = ("[tavrin] warning: this runs elevated, and a drive that an elevated program maps is not seen by "
            "Explorer or any other program that runs without elevation; run `tavrin mount` from a prompt "
            "that is not elevated to see {}: there\n")

OTHER_USER = ("[tavrin] warning: this runs as another user than the desktop's, and a drive that it maps is not "
              "seen by Explorer or any other program of the desktop's user; run `tavrin mount` from a prompt of "
              "that user to see {}: there\n")


def set_windows_build(machine, build):
    machine.wine("reg", "add", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion", "/v",
                 "CurrentBuildNumber", "/d", str(build), "/f")


class PowerShell:
    def __init__(self, machine):
        if machine.target == "windows":
            set_windows_build(machine, 26100)
        self.machine, self.folder = machine, SCRATCH / "powershell"
        self.opened = write_file(self.folder / "opened", "")
        machine.keep_logs()
        on_linux = machine.target == "linux"
        machine.fake("xdg-open" if on_linux else "explorer", f'echo "$@" >>{self.opened}')
        machine.fake("powershell.exe" if on_linux else "powershell", f"""cd {self.folder}
            [[ $# == 4 && "$1 $2 $3" == "-NoProfile -NonInteractive -Command" ]] || exit 9
            printf '%s\\0' "$4" "$(cat; echo .)" >>runs
            . ./answer""")

    def run(self, *args, drive="FREE\r\n", then="", status=0):
        """The command's stderr, less the warning of an elevated mount, and each script with its input."""
        write_file(self.folder / "drive", drive)
        write_file(self.folder / "answer", f"[[ $4 != *Get-Smb* ]] || cat drive\n{then}")
        runs = write_file(self.folder / "runs", "")
        result = self.machine.run(*args, status=status)
        words = runs.read_text().split("\0")
        scripts = [(script, input[:-1]) for script, input in zip(words[::2], words[1::2])]
        warning = ELEVATED.format(args[args.index("--drive") + 1] if "--drive" in args else "Z")
        self.warned = result.stderr.startswith(warning)
        return result.stderr.removeprefix(warning), scripts


@pytest.fixture
def powershell(machine):
    return PowerShell(machine)


def test_each_state_of_the_drive_gets_its_commands(powershell):
    for count, (drive, runs) in enumerate(
            [("FREE\r\n", [PROBE, MAP]), (STALE, [PROBE, REMOVE, MAP]), (HEALTHY, [PROBE])], 1):
        assert powershell.run(*MOUNT, drive=drive) == ("", runs)
        assert powershell.warned == (powershell.machine.target == "windows")
        wait_until(lambda: powershell.opened.read_text() == "Z:\\\n" * count, "Explorer")
    assert powershell.run(*MOUNT, drive=FOREIGN, status=1) == (
        "error: Z: is already mapped to \\\\localhost\\tavrin-59 — disconnect it or pick another "
        "drive letter\n", [PROBE])

    for drive, runs in [(HEALTHY, [PROBE, REMOVE]), (STALE, [PROBE, REMOVE]), (FOREIGN, [PROBE]), ("", [PROBE])]:
        assert powershell.run("unmount", drive=drive) == ("", runs)
    logs = powershell.machine.log_text()
    assert '"mount"' in logs and "pass'w" not in logs


@pytest.mark.only("windows")
@pytest.mark.parametrize("linked, taskbar", [("0", True), ("1", True), ("1", False)])
def test_an_elevated_mount_warns_unless_the_policy_shows_its_drive_to_explorer(request, powershell, linked, taskbar):
    """The policy shows the drive to the session's Explorer when the elevated user is the one that owns the
    taskbar. Wine has one user, so that is all it can show; without a taskbar nobody can tell."""
    if taskbar:
        request.getfixturevalue("desktop")
    powershell.machine.wine("reg", "add", r"HKLM\Software\Microsoft\Windows\CurrentVersion\Policies\System",
                            "/v", "EnableLinkedConnections", "/t", "REG_DWORD", "/d", linked, "/f")
    assert powershell.run(*MOUNT) == ("", [PROBE, MAP])
    assert powershell.warned == (linked == "0" or not taskbar)


@pytest.mark.only("linux")
def test_a_mount_as_another_user_than_the_desktops_warns(powershell):
    """The desktop's user is the one that owns the taskbar on Windows, and the X display here."""
    display = Path("/tmp/.X11-unix/X77")
    display.parent.mkdir(exist_ok=True)
    powershell.machine.env["DISPLAY"] = ":77.0"
    with socket.socket(socket.AF_UNIX) as server:
        server.bind(str(display))
        for owner, said in [(os.getuid(), ""), (65534, OTHER_USER.format("Z"))]:
            os.chown(display, owner, -1)
            assert powershell.run(*MOUNT) == (said, [PROBE, MAP])


def test_no_value_leaves_its_string(powershell):
    _, runs = powershell.run(*MOUNT, "--drive", "y", "--port", "7", "--share", "a'; b", "--user", '‘’‚‛"$x')
    assert runs[1][0] == FRAME.format(
        READ_INPUT.replace("{}", CONSTRAINED) + r"New-SmbMapping -LocalPath 'y:' -RemotePath '\\127.0.0.1\a''; b' "
        f"""-TcpPort 7 -UserName '‘‘’’‚‚‛‛"$x' {MAP_SMB}""")
    for command in (MOUNT, ["unmount"]):
        assert powershell.run(*command, "--drive", "'", status=1) == (
            "error: invalid mount argument: --drive must be a single ASCII letter\n", [])


def test_a_failure_ends_the_command(powershell):
    for then, reason, runs in [
            ("exit 1", "Get-SmbMapping probe exited exit code: 1", [PROBE]),
            ("[[ $4 != *Remove* ]]", "exit status exit code: 1", [PROBE, REMOVE]),
            (r"[[ $4 != *New-SmbMapping* ]] || { printf ' No\nway\n' >&2; exit 1; }", "No\nway", [PROBE, REMOVE, MAP])]:
        assert powershell.run(*MOUNT, drive=STALE, then=then, status=1) == (
            f"error: PowerShell failed: {reason}\n", runs)
    assert powershell.opened.read_text() == ""


def test_a_refused_mapping_says_only_why_in_any_language(powershell):
    for message in ["The local device name is already in use.", "The specified network password is not correct.",
                    "Der lokale Gerätename wird bereits verwendet.", "ローカル デバイス名は既に使用されています。"]:
        write_file(powershell.folder / "message", message)
        assert powershell.run(*MOUNT, then=NEW_SMB_MAPPING_FAILS, status=1) == (
            f"error: PowerShell failed: {message}\n", [PROBE, MAP])


@pytest.mark.only("linux")
def test_the_linux_build_says_that_it_maps_no_drive(machine):
    for command in (MOUNT, ["unmount"]):
        assert machine.run(*command, status=1).stderr == (
            "error: this build maps no drive: only the Windows build does; the share itself works "
            "for any SMB client, and `sftp tavrin-59` reaches the same files\n")


@pytest.mark.only("windows")
def test_windows_before_24h2_cannot_map_but_can_unmap(powershell):
    set_windows_build(powershell.machine, 22631)
    assert powershell.run(*MOUNT, status=1) == (
        "error: the drive needs Windows 11 24H2 (build 26100) or later, and this is build 22631; "
        "until then reach the files with `sftp tavrin-59`\n", [])
    assert powershell.run("unmount", drive=HEALTHY) == ("", [PROBE, REMOVE])


@pytest.mark.only("windows")
def test_words_in_the_oem_code_page_are_read_as_such(powershell):
    then = r"printf 'Zugriff verweigert: \x81ber \xe1\n' >&2; exit 1"
    assert powershell.run(*MOUNT, then=then, status=1)[0] == (
        "error: PowerShell failed: Zugriff verweigert: über ß\n")

import re
import shutil
import signal

import pytest

from harness import ROOT, SCRATCH, processes, wait_until, write_file
from harness.sshd import generate_key, public_key

RUN = "tests/driver_run"


@pytest.mark.parametrize("account", ["O'Brien é"])
def test_a_command_runs_through_real_ssh(machine, sshd):
    key = generate_key(machine.home / "key")
    sshd.authorize(key)
    write_file(machine.home / ".ssh/known_hosts", f"127.0.0.1 {public_key(sshd.host_key)}\n")

    result = machine.run("ssh", "-i", key, "quandel@127.0.0.1", "echo é; echo err >&2; exit 3",
                         program=RUN, status=3)
    assert (result.stdout, result.stderr) == ("é\n", "err\n")


def test_ctrl_c_cancels_a_wait_and_ends_the_child(machine):
    machine.fake("slow", "exec sleep 1234")
    running = machine.start("slow", program=RUN)
    wait_until(lambda: processes.find("sleep 1234"), "the child")
    running.signal(signal.SIGINT)
    running.wait(status=130)
    wait_until(lambda: not processes.find("sleep 1234"), "the child to end")


def test_the_current_directory_is_never_searched_for_programs(machine):
    shutil.copy(machine.install("tests/driver_child"), machine.home / f"planted{machine.suffix}")
    result = machine.run("planted", "args", program=RUN, status=127,
                         env={"PATH": f".::{machine.env['PATH']}", "WINEPATH": "."})
    assert "(os error 2)" in result.stderr


@pytest.mark.only("windows")
def test_programs_come_from_the_system_before_path_and_never_from_a_posix_layer(machine):
    child, other = machine.install("tests/driver_child"), machine.install(RUN)
    git, system = machine.drive / "git/usr/bin", machine.drive / "windows/system32"
    git.mkdir(parents=True)
    path = {"WINEPATH": machine.native(git)}
    shutil.copy(child, git / "tool.exe")
    assert machine.run("tool", "args", "git", program=RUN, env=path).stdout == "git\n"
    write_file(git / "msys-2.0.dll", "")
    assert "(os error 2)" in machine.run("tool", "args", program=RUN, status=127, env=path).stderr
    (git / "msys-2.0.dll").unlink()

    # Git's own programs stand in for the system's, which must win.
    for folder, name in [("OpenSSH", "ssh-tool"), ("WindowsPowerShell/v1.0", "shell-tool")]:
        (system / folder).mkdir(parents=True, exist_ok=True)
        shutil.copy(child, system / folder / f"{name}.exe")
        shutil.copy(other, git / f"{name}.exe")
        assert machine.run(name, "args", "system", program=RUN, env=path).stdout == "system\n"


@pytest.mark.only("windows")
def test_nothing_beside_the_program_runs_but_its_own(machine):
    child, run = machine.install("tests/driver_child"), machine.install(RUN)
    own = {"WINEPATH": machine.native(run.parent)}
    machine.fake("ssh", "echo system")
    assert machine.run("ssh", "args", "planted", program=RUN, env=own).stdout == "system\n"
    shutil.copy(child, run.parent / "planted.exe")
    assert "(os error 2)" in machine.run("planted", "args", program=RUN, status=127, env=own).stderr
    shutil.copy(child, run.parent / "tavrin.exe")
    assert machine.run("tavrin", "args", "own", program=RUN).stdout == "own\n"


# The libraries that Windows always loads from System32: the KnownDLLs of Windows 10 and 11.
KNOWN_LIBRARIES = {f"{name}.dll" for name in (
    "advapi32", "clbcatq", "combase", "comdlg32", "coml2", "difxapi", "gdi32", "gdiplus", "imagehlp", "imm32",
    "kernel32", "msctf", "msvcrt", "normaliz", "nsi", "ole32", "oleaut32", "psapi", "rpcrt4", "sechost",
    "setupapi", "shcore", "shell32", "shlwapi", "user32", "wldap32", "ws2_32")}


@pytest.mark.only("windows")
def test_the_executable_is_self_contained_and_hardened(machine):
    exe = machine.install("tavrin")
    headers = processes.run(["x86_64-w64-mingw32-objdump", "-p", exe]).stdout
    system = {path.name for path in (machine.drive / "windows/system32").iterdir()}
    assert {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)} <= system
    assert all(flag in headers for flag in ("DYNAMIC_BASE", "HIGH_ENTROPY_VA", "NX_COMPAT"))
    for mark in (b"asInvoker", b"longPathAware", b"PerMonitorV2", "0.1.0".encode("utf-16-le")):
        assert mark in exe.read_bytes()
    # It names no folder that another account may create and a library may read: none from the root
    # of the current drive, as OpenSSL's and libssh's are by default, and none in ProgramData.
    for folder in (b"/nonexistent", b"/etc/ssh", b"ProgramData", b"/.cache/"):
        assert folder not in exe.read_bytes()
    # From a console it keeps that one; from Explorer it gets none, from 24H2 on, and its twin
    # gets none on any Windows.
    assert "(Windows CUI)" in headers and b">detached</consoleAllocationPolicy>" in exe.read_bytes()
    twin = processes.run(["x86_64-w64-mingw32-objdump", "-p", machine.install("tavrinw")]).stdout
    assert "(Windows GUI)" in twin
    # The loader takes what each imports from System32 alone, never from the folder beside it; and
    # what is not one of Windows' known libraries loads only once the program has made System32 the
    # one folder searched, so that the libraries that it loads in turn come from there too.
    delayed = {}
    for program in (exe, machine.install("tavrinw")):
        config = processes.run(["llvm-readobj-19", "--coff-load-config", program]).stdout
        assert "DependentLoadFlags: 0x800" in config
        imports = processes.run(["llvm-readobj-19", "--coff-imports", program]).stdout
        loaded = re.findall(r"^(Import|DelayImport) \{\n  Name: (\S+)", imports, re.MULTILINE)
        assert {name.lower() for kind, name in loaded if kind == "Import"} <= KNOWN_LIBRARIES
        delayed[program.name] = {name.lower() for kind, name in loaded if kind == "DelayImport"}
    assert {"bcrypt.dll", "crypt32.dll", "iphlpapi.dll"} <= delayed["tavrin.exe"]


@pytest.mark.parametrize("include, status", [
    ('"base/error.h"', 0), ('"cli/grammar.h"', 1), ("<cli/grammar.h>", 1), ('"../cli/grammar.h"', 1)])
def test_a_folder_may_include_only_earlier_ones(include, status):
    for folder in ("base", "async", "cli"):
        write_file(SCRATCH / "src" / folder / "file.h", f"#include {include}\n")
    check = ROOT / "scripts/check-includes.sh"
    processes.run([check, SCRATCH / "src", "base", "async"], status=status)


def installed_version(package):
    """The installed version of the package, or "" if it is not installed."""
    status = processes.run(["dpkg-query", "-W", "-f", "${db:Status-Status} ${Version}", package], status=None)
    return status.stdout.removeprefix("installed ") if status.stdout.startswith("installed ") else ""


# The Debian package that installs each library for development, by the name of its source.
DEVELOPMENT_PACKAGES = {"libssh": "libssh-dev", "openssl": "libssl-dev", "curl": "libcurl4-openssl-dev",
                        "freetype": "libfreetype-dev", "libsdl2": "libsdl2-dev", "fmtlib": "libfmt-dev",
                        "imgui": "libimgui-dev"}


def test_every_library_is_no_older_than_its_package_and_openssl_is_the_newest_offered(target):
    folders = [folder for folder in (ROOT / "target/deps").iterdir() if (folder / "SOURCE").exists()
               and folder.name.endswith("-linux") == (target == "linux") or folder.name == "imgui"]
    sources = dict(line.split() for folder in folders for line in (folder / "SOURCE").read_text().splitlines())
    assert {"libssh", "curl", "libsdl2", "fmtlib", "imgui"} <= set(sources)
    for source, version in sources.items():
        if installed := installed_version(DEVELOPMENT_PACKAGES[source]):
            processes.run(["dpkg", "--compare-versions", version, "ge", installed])
    if target == "linux":
        policy = processes.run(["apt-cache", "policy", "libssl-dev"]).stdout
        installed, candidate = re.search(r"Installed: (\S+)\s+Candidate: (\S+)", policy).groups()
        assert installed == candidate


# What apt shows of three packages: one behind what the lists offer, one up to date, one missing.
POLICY = """libssl-dev:
  Installed: 3.0.19-1~deb12u2
  Candidate: 3.0.22-1~deb12u2
  Version table:
     3.0.22-1~deb12u2 500
libfmt-dev:
  Installed: 9.1.0+ds1-2
  Candidate: 9.1.0+ds1-2
libimgui-dev:
  Installed: (none)
  Candidate: 1.86+ds-1
"""


def test_only_the_installed_packages_that_the_lists_offer_newer_are_brought_up_to_date():
    write_file(SCRATCH / "bin/apt-cache", f"#!/bin/bash\ncat <<'end'\n{POLICY}end\n", 0o755)
    env = {"PATH": f"{SCRATCH / 'bin'}:/usr/bin:/bin", "XDG_CACHE_HOME": str(SCRATCH / "cache")}
    outdated = processes.run(["bash", "-c", f"source {ROOT}/scripts/common.sh; outdated_packages a b c"], env=env)
    assert outdated.stdout == "libssl-dev\n"


# The archive as apt would show it: the versions it lists and their suites, and those of them that
# download.
FAKE_APT = """#!/bin/bash
for word; do :; done
case " $* " in
  *" indextargets "*) echo "file:/archive/ bookworm main";;
  *" madison "*) sed 's/^\\(\\S*\\) \\(\\S*\\)$/ libssh | \\1 | file:\\/archive \\2\\/main Sources/' /tmp/test/offered;;
  *" source "*) grep -qxF "${word#*=}" /tmp/test/downloads && touch "libssh_${word#*=}.dsc";;
esac
"""


@pytest.mark.parametrize("releases, offered, downloads, chosen", [
    ("bookworm", ["+1 bookworm-security", " bookworm"], ["+1", ""], "+1"),
    ("bookworm", ["+1 bookworm-security", " bookworm"], [""], ""),
    ("bookworm", ["+1 trixie", " bookworm"], ["+1", ""], ""),
    ("trixie", ["+1 trixie-security", " bookworm"], ["+1", ""], "+1"),
    ("trixie", ["+1 trixie", "~1 bookworm"], ["~1"], None),
    ("bookworm", ["+1 trixie", "~1 bookworm"], ["+1", "~1"], None),
])
def test_a_library_source_older_than_its_package_stops_the_build(releases, offered, downloads, chosen):
    installed = installed_version("libssh-dev")
    for tool in ("apt-get", "apt-cache"):
        write_file(SCRATCH / "bin" / tool, FAKE_APT, 0o755)
    write_file(SCRATCH / "offered", "".join(f"{installed}{suffix}\n" for suffix in offered))
    write_file(SCRATCH / "downloads", "".join(f"{installed}{suffix}\n" for suffix in downloads))
    env = {"PATH": f"{SCRATCH / 'bin'}:/usr/bin:/bin", "XDG_CACHE_HOME": str(SCRATCH / "cache")}
    choice = processes.run(["bash", "-c", f"source {ROOT}/scripts/common.sh; newest_source libssh libssh-dev {releases}"],
                           env=env, status=None)
    if chosen is None:
        listed = [installed + v.split()[0] for v in offered if releases == "trixie" or "trixie" not in v]
        assert choice.status == 1
        assert choice.stderr == (f"error: no source of libssh at least as new as the installed libssh-dev "
                                 f"{installed} downloads; the lists offer {' '.join(listed)}\n")
    else:
        assert (choice.status, choice.stdout) == (0, f"{installed}{chosen}\n")
    lists = (SCRATCH / "cache/tavrin/sources/apt/sources.list").read_text()
    assert [line.split("] ")[1] for line in lists.splitlines()] == ["file:/archive/ bookworm main",
                                                                    "file:/archive/ trixie main"]

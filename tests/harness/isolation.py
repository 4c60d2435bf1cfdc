"""Runs each test in a forked process with mount, network and PID namespaces of its own.

There every port is free, /tmp, /run and the account database are private, and when the test ends
the kernel kills whatever it started. So tests and fixtures need no clean-up.
"""

import contextlib
import ctypes
import os
import pickle
import signal
import subprocess
import traceback
from pathlib import Path

import pytest
from _pytest.runner import runtestprotocol

from harness import ROOT, SCRATCH, SYSTEM_PATH, TARGET, WINE, processes

DEFAULT_TIME_LIMIT = 240
CLONE_NEWNS, CLONE_NEWPID, CLONE_NEWNET = 0x20000, 0x20000000, 0x40000000
MS_BIND, MS_REC, MS_PRIVATE = 0x1000, 0x4000, 0x40000
PR_SET_PDEATHSIG = 1

libc = ctypes.CDLL(None, use_errno=True)


def check(result, what):
    if result != 0:
        raise OSError(ctypes.get_errno(), f"{what}: {os.strerror(ctypes.get_errno())}")


def mount(source, target, kind="", flags=0, options=""):
    source, target, kind, options = map(os.fsencode, (source, target, kind, options))
    check(libc.mount(source, target, kind, ctypes.c_ulong(flags), options), f"mount {target}")


def set_home(home):
    """OpenSSH finds the home folder in the account database, not in HOME."""
    passwd = SCRATCH / "passwd"
    others = [line for line in passwd.read_text().splitlines() if not line.startswith("root:")]
    passwd.write_text("\n".join([f"root:*:0:0:root:{home}:/bin/bash", *others, ""]))
    home.mkdir(parents=True, exist_ok=True)
    os.environ["HOME"] = str(home)


def furnish():
    mount("none", "/", flags=MS_REC | MS_PRIVATE)
    mount("proc", "/proc", "proc")
    # The checkout and the cache may themselves lie below /tmp. Of target/deps only the links lead
    # out of the checkout; its other files are inside it.
    links = (entry for entry in (TARGET / "deps").iterdir() if entry.is_symlink())
    needed = {ROOT, *(link.resolve() for link in links)}
    hidden = {path: os.open(path, os.O_PATH) for path in needed if path.is_relative_to("/tmp")}
    for folder in ("/tmp", "/run", "/dev/shm"):
        mount("tmpfs", folder, "tmpfs", options="mode=755" if folder == "/run" else "")
    for path, descriptor in hidden.items():
        path.mkdir(parents=True, exist_ok=True)
        mount(f"/proc/self/fd/{descriptor}", path, flags=MS_BIND)

    os.umask(0o022)
    SCRATCH.mkdir()
    os.chdir(SCRATCH)
    (SCRATCH / "passwd").write_text(Path("/etc/passwd").read_text())
    mount(SCRATCH / "passwd", "/etc/passwd", flags=MS_BIND)
    os.environ.clear()
    os.environ.update(PATH=SYSTEM_PATH, LANG="C.UTF-8")
    set_home(SCRATCH / "home")
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)


def fork(body):
    """Runs `body` in a child that dies with us."""
    if child := os.fork():
        return child
    try:
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
        body()
    except BaseException:
        traceback.print_exc()
    finally:
        os._exit(0)


def run_isolated(body):
    """Runs `body` in fresh namespaces. Returns what it returned, or None if it failed."""
    def enter_namespaces():
        check(libc.unshare(CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWNET), "unshare")
        os.waitpid(fork(be_init), 0)

    def be_init():
        furnish()
        worker = fork(work)
        while os.wait()[0] != worker:  # Orphans come to us.
            pass

    def work():
        signal.signal(signal.SIGINT, signal.default_int_handler)  # If ignored, children inherit that.
        pickle.dump(body(), result)
        result.flush()

    with open(os.memfd_create("result"), "w+b") as result:
        os.waitpid(fork(enter_namespaces), 0)
        result.seek(0)
        data = result.read()
    return pickle.loads(data) if data else None


def unix_threads():
    """Where in the kernel each thread of the test's processes waits."""
    lines = []
    for task in sorted(Path("/proc").glob("[0-9]*/task/[0-9]*")):
        with contextlib.suppress(OSError):
            command = (task / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
            state = (task / "stat").read_text().rsplit(")", 1)[1].split()[0]
            lines.append(f"{task.parent.parent.name}/{task.name} {state} "
                         f"{(task / 'wchan').read_text()} {command[:120]}")
    return "\n".join(lines)


def wine_backtraces():
    """What every thread of the test's Windows programs is doing, to show where one hangs."""
    if not (SCRATCH / "wine/drive_c").exists():
        return ""
    env = dict(os.environ, WINEPREFIX=str(SCRATCH / "wine"), WINEDEBUG="-all")
    with contextlib.suppress(subprocess.TimeoutExpired):
        return subprocess.run([*WINE, "winedbg", "--command", "bt all"], env=env, text=True,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60).stdout
    return ""


def run_test(item):
    limit = item.get_closest_marker("time_limit")
    signal.signal(signal.SIGALRM, lambda *_: pytest.fail(
        f"the test hangs\n{unix_threads()}\n{wine_backtraces()}"))
    signal.alarm(limit.args[0] if limit else DEFAULT_TIME_LIMIT)
    reports = runtestprotocol(item, log=False)
    for report in reports:
        if report.failed:
            report.sections += processes.transcripts()
    serialize = item.config.hook.pytest_report_to_serializable
    return [serialize(config=item.config, report=r) for r in reports]


@pytest.hookimpl(tryfirst=True)
def pytest_runtest_protocol(item):
    hook = item.ihook
    hook.pytest_runtest_logstart(nodeid=item.nodeid, location=item.location)
    serialized = run_isolated(lambda: run_test(item))
    restore = item.config.hook.pytest_report_from_serializable
    reports = [restore(config=item.config, data=d) for d in serialized or []]
    crash = pytest.TestReport(item.nodeid, item.location, {}, "failed", "the test died", "call")
    for report in reports or [crash]:
        hook.pytest_runtest_logreport(report=report)
    hook.pytest_runtest_logfinish(nodeid=item.nodeid, location=item.location)
    return True


# What the sanitizers' reports of a fault begin with, as against their notes.
FINDINGS = ("ERROR", "runtime error", "WARNING: ThreadSanitizer")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(call):
    """A sanitizer's report fails the test, whichever process wrote it."""
    report = (yield).get_result()
    findings = [path.read_text(errors="replace") for path in SCRATCH.glob("sanitizer.*")]
    findings = [text for text in findings if any(word in text for word in FINDINGS)]
    if findings and (call.when == "call" or report.failed):
        report.sections += [("sanitizer", text) for text in findings]
        if report.passed:
            report.outcome, report.longrepr = "failed", "a sanitizer reported a fault"

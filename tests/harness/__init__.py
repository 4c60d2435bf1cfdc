"""What the tests share: isolation, the user's machine on either target, and real peers."""

import os
import socket
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TARGET = ROOT / "target"
# The Linux build that the tests run: `./dev tsan` chooses another.
LINUX_BUILD = TARGET / os.environ.get("TAVRIN_TEST_BUILD", "sanitize")

# A test's own files. Like all of /tmp, it is private to the test and vanishes with it.
SCRATCH = Path("/tmp/test")

SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"

# How a test starts a Windows program. Wine maps the page that Windows shares with every process at
# 0x7ffe0000, 48 MiB above Wine's own executable, while the kernel places a new process's heap at
# random in the gigabyte above that executable. About one process in five thousand finds its heap
# there, and Wine ends it before any of its code has run: a program started from Linux ends with
# status 1, silent while Wine's messages are off, and one that a Windows program starts fails with
# "Internal error" (1359). Without the randomness the heap always begins right above the executable,
# far below that page, and every program that Wine starts inherits the setting.
WINE = ["setarch", "--addr-no-randomize", "wine"]


def wait_until(condition, what, seconds=60):
    """Returns the first true value of `condition()`."""
    deadline = time.monotonic() + seconds
    while not (value := condition()):
        assert time.monotonic() < deadline, f"timed out waiting for {what}"
        time.sleep(0.02)
    return value


def is_listening(port, address="127.0.0.1"):
    with socket.socket() as probe:
        return probe.connect_ex((address, port)) == 0


def write_file(path, content, mode=0o644):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(content.encode() if isinstance(content, str) else content)
    path.chmod(mode)
    return path


def snapshot(folder):
    """The bytes of every file below the folder, by relative path."""
    return {str(p.relative_to(folder)): p.read_bytes() for p in folder.rglob("*") if p.is_file()}

"""Processes that a test starts. If it fails, what they printed is shown."""

import contextlib
import os
import signal
import subprocess
import threading
from pathlib import Path

from harness import wait_until

KEEP_OPEN = object()

_started = []


class Process:
    """`input` is text, bytes, a descriptor, KEEP_OPEN (write to `stdin`) or None (null device)."""

    def __init__(self, argv, *, input=None, env=None, cwd=None):
        self.argv = [str(word) for word in argv]
        self._outputs = bytearray(), bytearray()
        stdin = subprocess.DEVNULL if input is None else subprocess.PIPE
        self._popen = subprocess.Popen(
            self.argv, bufsize=0, env=env, cwd=cwd, start_new_session=True,
            stdin=input if isinstance(input, int) else stdin,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.pid, self.stdin = self._popen.pid, self._popen.stdin
        pipes = self._popen.stdout, self._popen.stderr
        self._pipe_inodes = {os.fstat(pipe.fileno()).st_ino for pipe in pipes}
        self._readers = [_in_background(_collect, *pair) for pair in zip(pipes, self._outputs)]
        if isinstance(input, (str, bytes)):
            _in_background(_feed, self.stdin, input.encode() if isinstance(input, str) else input)
        _started.append(self)

    @property
    def output(self):
        """Standard output so far, as bytes."""
        return bytes(self._outputs[0])

    @property
    def stdout(self):
        return self._outputs[0].decode(errors="replace")

    @property
    def stderr(self):
        return self._outputs[1].decode(errors="replace")

    @property
    def status(self):
        """None while it runs."""
        return self._popen.poll()

    def signal(self, number):
        self._popen.send_signal(number)

    def wait(self, status=0):
        """Waits for its end and that of its output. A `status` of None accepts any."""
        self._popen.wait()
        for reader in self._readers:
            while reader.join(0.5) or reader.is_alive():
                _end_lingering_consoles(self._pipe_inodes)
        assert status in (None, self.status), f"{self.argv} ended with {self.status}"
        return self

    def wait_for(self, text, count=1):
        """Waits until it has printed `text` so often, on either stream."""
        def printed():
            ended = not any(reader.is_alive() for reader in self._readers)
            found = sum(output.count(text.encode()) for output in self._outputs) >= count
            assert found or not ended, f"{self.argv} ended without printing {text!r}"
            return found

        wait_until(printed, repr(text))
        return self


def run(argv, *, status=0, **options):
    return Process(argv, **options).wait(status)


def find(*words, executable=None):
    """The ids of the test's live processes whose command line contains all of the words."""
    found = []
    # Not Path.glob: a process that ends while it looks makes its check of the path raise ESRCH.
    for entry in (Path("/proc", name, "cmdline") for name in os.listdir("/proc") if name.isdigit()):
        with contextlib.suppress(OSError):
            line = entry.read_bytes().replace(b"\0", b" ").decode(errors="replace")
            runs_it = not executable or (entry.parent / "exe").samefile(executable)
            if line and runs_it and all(word in line for word in words):
                found.append(int(entry.parent.name))
    return found


def transcripts():
    def tail(output):
        return output[-6000:].decode(errors="replace")

    return [(" ".join(p.argv)[-150:], f"status {p.status}\n" + "".join(map(tail, p._outputs)))
            for p in _started[-25:] if any(p._outputs)]


def _end_lingering_consoles(pipe_inodes):
    """Wine starts a headless conhost.exe for each console child, and it inherits the output pipes
    of the program that it serves. Now and then one outlives its console, and the output would never
    end: once the program itself has ended, such a conhost is ended too."""
    for pid in find("conhost.exe"):
        with contextlib.suppress(OSError):
            held = {os.readlink(fd) for fd in Path(f"/proc/{pid}/fd").iterdir()}
            if held & {f"pipe:[{inode}]" for inode in pipe_inodes}:
                os.kill(pid, signal.SIGKILL)


def _in_background(function, *args):
    thread = threading.Thread(target=function, args=args, daemon=True)
    thread.start()
    return thread


def _collect(pipe, output):
    with pipe:
        while chunk := pipe.read(1 << 18):
            output += chunk


def _feed(pipe, data):
    with pipe, contextlib.suppress(BrokenPipeError):
        rest = memoryview(data)
        while rest:
            rest = rest[os.write(pipe.fileno(), rest):]

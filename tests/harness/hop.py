"""A hop on loopback that delays every byte by the same time, each way, and does nothing else.

It takes in whatever arrives at once, whether or not the far side reads, so its buffers never fill
and it limits no rate. It runs apart from the caller's interpreter, so that neither slows the other.
"""

import collections
import contextlib
import os
import signal
import socket
import sys
import threading
import time
from pathlib import Path

from harness import processes

CHUNK = 1 << 20


class Hop:
    """Listens on `address`:`port` and connects each caller on to `target`, delayed."""

    def __init__(self, address, port, target):
        self.address, self.port = address, port
        self.process = processes.Process(
            [sys.executable, "-B", "-m", "harness.hop", address, port, *target],
            input=processes.KEEP_OPEN, env=dict(os.environ, PYTHONPATH=str(Path(__file__).parents[1])))
        self.process.wait_for("listening")
        self.round_trip = 0

    def set_round_trip(self, milliseconds):
        """Half of it each way, from the next byte on; no byte overtakes another."""
        self.process.stdin.write(f"{milliseconds}\n".encode())
        self.process.stdin.flush()
        self.round_trip = milliseconds


class Detour:
    """Moves the listener of `sshd` 2000 ports up, behind a hop where it was, and back. Sessions
    with sshd itself go on; those through the hop end with it."""

    def __init__(self, sshd):
        self.sshd, self.hop = sshd, None
        self.behind = sshd.folder / "config-behind-hop"
        self.behind.write_text((sshd.folder / "config").read_text().replace(
            f"ListenAddress {sshd.address}:{sshd.port}",
            f"ListenAddress {sshd.address}:{sshd.port + 2000}"))

    def insert(self):
        self.sshd.stop()
        self.sshd.process = processes.Process(["/usr/sbin/sshd", "-De", "-f", self.behind])
        self.sshd.process.wait_for("Server listening")
        self.hop = Hop(self.sshd.address, self.sshd.port, (self.sshd.address, self.sshd.port + 2000))
        return self.hop

    def remove(self):
        self.hop.process.signal(signal.SIGKILL)
        self.hop.process.wait(None)
        self.sshd.stop()
        self.sshd.start()


def put_in_front_of(sshd):
    return Detour(sshd).insert()


class _Direction:
    def __init__(self, source, sink, delay):
        self.source, self.sink, self.delay = source, sink, delay
        self.queue = collections.deque()
        self.ready = threading.Condition()
        for work in (self._take_in, self._pass_on):
            threading.Thread(target=work, daemon=True).start()

    def _take_in(self):
        due = 0
        while True:
            try:
                data = self.source.recv(CHUNK)
            except OSError:
                data = b""
            due = max(due, time.monotonic() + self.delay[0])
            with self.ready:
                self.queue.append((due, data))
                self.ready.notify()
            if not data:
                return

    def _pass_on(self):
        while True:
            with self.ready:
                self.ready.wait_for(lambda: self.queue)
                due, data = self.queue.popleft()
            if (wait := due - time.monotonic()) > 0:
                time.sleep(wait)
            try:
                if not data:
                    return self.sink.shutdown(socket.SHUT_WR)
                self.sink.sendall(data)
            except OSError:
                # Which ends the other thread of this direction too.
                with contextlib.suppress(OSError):
                    self.source.shutdown(socket.SHUT_RDWR)
                return


def _serve(listener, target, delay):
    while True:
        caller = listener.accept()[0]
        try:
            callee = socket.create_connection(target)
        except OSError:
            caller.close()
            continue
        for end in (caller, callee):
            end.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # Each end is closed once both directions have let go of it.
        _Direction(caller, callee, delay)
        _Direction(callee, caller, delay)


def main(address, port, target_address, target_port):
    delay = [0.0]
    listener = socket.create_server((address, int(port)), backlog=256)
    threading.Thread(target=_serve, args=(listener, (target_address, int(target_port)), delay),
                     daemon=True).start()
    print("listening", flush=True)
    for line in sys.stdin:
        delay[0] = float(line) / 2 / 1000


if __name__ == "__main__":
    main(*sys.argv[1:])

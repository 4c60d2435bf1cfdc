"""The delaying hop of tests/hop, which `./dev bench` builds, and moving an sshd behind one."""

import signal

from harness import TARGET, processes


class Hop:
    """Listens on `address`:`port` and connects each caller on to `target`, delayed."""

    def __init__(self, address, port, target):
        self.address, self.port, self.round_trip = address, port, 0
        self.process = processes.Process([TARGET / "linux/tests/hop/hop", address, port, *target],
                                         input=processes.KEEP_OPEN)
        self.process.wait_for("listening")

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

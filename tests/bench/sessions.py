"""What connections that open anonymous sessions without end make the share hold, on both targets:
smbd grants them without a password, two round trips each, and the share reads every answer. Then
the user's own client gets in beside them.
"""

import re
import threading
from pathlib import Path

from bench import BUILD, MEGABYTE, Figure
from harness import ROOT, smb_sessions
from harness.bouncer import Bouncer
from harness.machine import LinuxMachine, WindowsMachine
from harness.isolation import run_isolated
from harness.share import PASSWORD, PORT, READY, smbclient

PROGRAMS = 16
SESSIONS = 6_000
# What the share remembers of a connection's sessions, as its watch says.
REMEMBERED = int(re.search(r"remembered = (\d+);", (ROOT / "src/share/signed_in.h").read_text())[1])
# Nothing grows with the sessions.
GROWTH_GOAL_MB = 2
MACHINES = {"linux": lambda: LinuxMachine("dev", BUILD), "windows": lambda: WindowsMachine("dev")}


def peak_megabytes(pid):
    peak = Path(f"/proc/{pid}/status").read_text().partition("VmHWM:")[2]
    return int(peak.split()[0]) * 1024 / MEGABYTE


class Program:
    """Opens anonymous sessions until it has so many. smbd ends a connection after some two
    thousand of them while 16 programs go on at once, and the program then connects again. Once
    it has as many open as the share remembers of a connection, it waits at `connected`."""

    def __init__(self, connected):
        self.connected = connected
        self.connections = 0
        self.connection = None
        self.failure = None
        self.thread = threading.Thread(target=self.open_sessions)
        self.thread.start()

    def open_sessions(self):
        opened = 0
        try:
            while opened < SESSIONS:
                if opened == REMEMBERED:
                    self.connected.wait()
                    self.connected.wait()
                if not self.connection:
                    self.connection = smb_sessions.Connection(PORT, "2.1")
                    self.connections += 1
                try:
                    done = smb_sessions.Session(self.connection).login()
                except ConnectionError:
                    self.connection.close()
                    self.connection = None
                    continue
                assert done.status == smb_sessions.SUCCESS, hex(done.status)
                opened += 1
        except Exception as error:  # Told once all have ended.
            self.failure = error
            self.connected.abort()


def growth(target):
    """What 16 clients cost the share, and how far it grows after that while they open sessions."""
    machine, host = MACHINES[target](), Bouncer(build=BUILD)
    host.enroll(machine)
    host.add_container()
    share = machine.start("share", "--password", PASSWORD).wait_for(READY)
    # Every path of a client has been taken once.
    smbclient("ls")
    start = peak_megabytes(share.pid)
    connected = threading.Barrier(PROGRAMS + 1)
    programs = [Program(connected) for _ in range(PROGRAMS)]
    connected.wait()
    before = peak_megabytes(share.pid)
    connected.wait()
    for program in programs:
        program.thread.join()
        assert not program.failure, program.failure
    grown = peak_megabytes(share.pid) - before
    # Beside them, each with its last connection open.
    assert "kept" in smbclient("mkdir kept; ls").stdout
    return before - start, grown, sum(program.connections for program in programs)


def measure():
    for target in MACHINES:
        measured = run_isolated(lambda: growth(target))
        assert measured is not None, f"measuring the sessions on {target} failed"
        clients, grown, connections = measured
        yield Figure(f"share_sessions_clients_mb_{target}", clients,
                     detail=f"growth, {PROGRAMS} clients with {REMEMBERED} anonymous sessions each")
        yield Figure(f"share_sessions_mb_{target}", grown, at_most=GROWTH_GOAL_MB,
                     detail=f"then, until each has opened {SESSIONS:,}, over {connections} "
                            "connections")

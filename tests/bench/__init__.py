"""What the groups of figures share.

A group is a module of this folder with a function `measure()` that yields `Figure`s. Each runs in
namespaces of its own, on the optimised Linux build.
"""

import statistics
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

from harness import TARGET
from harness.bouncer import Bouncer
from harness.machine import LinuxMachine

BUILD = TARGET / "linux"
CIPHER = "chacha20-poly1305@openssh.com"
MEGABYTE = 1_000_000


@dataclass
class Figure:
    name: str
    value: float
    at_least: float = None
    at_most: float = None
    detail: str = ""

    @property
    def holds(self):
        return self.value <= self.at_most if self.at_least is None else self.value >= self.at_least

    def __str__(self):
        goal = f"<= {self.at_most}" if self.at_least is None else f">= {self.at_least}"
        verdict = "ok" if self.holds else "MISSED"
        return f"{self.name:<26}{self.value:>8.2f}  {goal:<8}{verdict:<8}{self.detail}".rstrip()


def machine_and_host():
    return LinuxMachine("dev", BUILD), Bouncer(build=BUILD, config=f"Ciphers {CIPHER}")


def compare(name, sample, ours, theirs, *, rounds, unit, **goal):
    """The median of `sample(ours)` over that of `sample(theirs)`.

    The two take turns, so that other load on the machine falls on both alike.
    """
    pairs = [(sample(ours), sample(theirs)) for _ in range(rounds)]
    mine, other = map(statistics.median, zip(*pairs))
    return Figure(name, mine / other, detail=f"{mine:.2f} against {other:.2f} {unit}", **goal)


def milliseconds_to_run(machine, argv):
    start = time.perf_counter()
    subprocess.run(argv, env=machine.env, check=True, stdin=subprocess.DEVNULL, capture_output=True)
    return (time.perf_counter() - start) * 1000


def rss_megabytes(pid):
    resident = Path(f"/proc/{pid}/status").read_text().partition("VmRSS:")[2]
    return int(resident.split()[0]) * 1024 / MEGABYTE


def cpu_percent(pid, seconds):
    """The share of one processor that the process takes over the next seconds."""
    def nanoseconds():
        threads = Path(f"/proc/{pid}/task").glob("*/schedstat")
        return sum(int(thread.read_text().split()[0]) for thread in threads)

    before = nanoseconds()
    time.sleep(seconds)
    return (nanoseconds() - before) / 1e9 / seconds * 100

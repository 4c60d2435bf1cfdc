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
    """A figure without either bound is shown and has no goal."""

    name: str
    value: float
    at_least: float = None
    at_most: float = None
    detail: str = ""

    @property
    def holds(self):
        if self.at_least is not None:
            return self.value >= self.at_least
        return self.at_most is None or self.value <= self.at_most

    def __str__(self):
        goal = f">= {self.at_least}" if self.at_least is not None else (
            "" if self.at_most is None else f"<= {self.at_most}")
        verdict = "ok" if self.holds else "MISSED"
        return f"{self.name:<40}{self.value:>8.2f}  {goal:<8}{verdict:<8}{self.detail}".rstrip()


# The round trips that a hop adds, in milliseconds: a sandbox nearby and one further away.
DISTANCES = (10, 40)


def machine_and_host(**scenario):
    host = Bouncer(build=BUILD, config=f"Ciphers {CIPHER}")
    host.set(**scenario)
    return LinuxMachine("dev", BUILD), host


def medians(sample, ours, theirs, *, rounds):
    """Those of `sample(ours)` and `sample(theirs)`, which take turns, so that other load on the
    machine falls on both alike."""
    pairs = [(sample(ours), sample(theirs)) for _ in range(rounds)]
    return tuple(map(statistics.median, zip(*pairs)))


def with_and_without(detour, restart, samples, *, rounds):
    """The medians of our route and theirs without the hop and through it at no delay, by turns.

    `samples` maps a name to a sample, our route, and their route without and through the hop;
    `restart` gives our side a new link after each move. Returns `{name: (without, through)}`, each
    a pair of medians, ours and theirs.
    """
    taken = {name: ([], []) for name in samples}
    for _ in range(rounds):
        for through in (False, True):
            if through:
                detour.insert()
            restart()
            for name, (sample, ours, theirs) in samples.items():
                taken[name][through].append((sample(ours), sample(theirs[through])))
            if through:
                detour.remove()
    return {name: tuple(tuple(map(statistics.median, zip(*pairs))) for pairs in both)
            for name, both in taken.items()}


def ratio(name, mine, other, unit, note="", **goal):
    detail = f"{mine:.2f} against {other:.2f} {unit}{note}"
    return Figure(name, mine / other, detail=detail, **goal)


def compare(name, sample, ours, theirs, *, rounds, unit, **goal):
    """The median of `sample(ours)` over that of `sample(theirs)`."""
    return ratio(name, *medians(sample, ours, theirs, rounds=rounds), unit, **goal)


def distant_ratio(prefix, direction, distance, speeds, host):
    """An upload goes only as fast as the host's credit allows, so it has a goal only when the
    host's windows grow as ours do."""
    name = f"{prefix}_{direction}_ratio_{distance}ms"
    if direction == "download":
        return ratio(name, *speeds, "MB/s", at_least=0.9)
    if host.scenario.get("grow_windows"):
        return ratio(f"{name}_growing_host", *speeds, "MB/s", ", host window grows", at_least=0.9)
    return ratio(name, *speeds, "MB/s", ", host window 256 KiB")


def hop_changes(name, direct, through_hop, unit):
    """How far a hop without delay moves each route's median, which it should not."""
    for route, before, after in zip(("ours", "theirs"), direct, through_hop):
        yield Figure(f"{name}_{route}_hop_0ms_change", abs(after / before - 1), at_most=0.05,
                     detail=f"{after:.2f} against {before:.2f} {unit} without it")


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

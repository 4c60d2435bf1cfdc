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
        return f"{self.name:<40}{self.value:>8.2f}  {goal:<9} {verdict:<8}{self.detail}".rstrip()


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
    """Our route and theirs without the hop and through it at no delay, by turns.

    `samples` maps a name to a sample, our route, and their route without and through the hop;
    `restart` gives our side a new link after each move. A round measures both ways, and every
    other round starts through the hop, so that neither way always comes first after a move.
    Returns `{name: Rounds}`.
    """
    taken = {name: Rounds([], []) for name in samples}
    for turn in range(rounds):
        for through in (False, True) if turn % 2 == 0 else (True, False):
            if through:
                detour.insert()
            restart()
            for name, (sample, ours, theirs) in samples.items():
                (taken[name].through if through else taken[name].without).append(
                    (sample(ours), sample(theirs[through])))
            if through:
                detour.remove()
    return taken


@dataclass
class Rounds:
    """The pairs of samples, ours and theirs, of each round, without the hop and through it."""

    without: list
    through: list

    def medians(self):
        """Without the hop and through it, each a pair of medians, ours and theirs."""
        return tuple(tuple(map(statistics.median, zip(*pairs)))
                     for pairs in (self.without, self.through))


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


def hop_changes(name, rounds, unit):
    """How far a hop without delay moves each route's figure, which it should not: the median of
    the change within each round, whose two ways lie a few seconds apart, so that load which comes
    and goes on the machine moves both alike."""
    direct, through_hop = rounds.medians()
    for route in range(2):
        change = statistics.median(after[route] / before[route] - 1
                                   for before, after in zip(rounds.without, rounds.through))
        yield Figure(f"{name}_{('ours', 'theirs')[route]}_hop_0ms_change", abs(change),
                     at_most=0.05, detail=f"{through_hop[route]:.2f} against "
                     f"{direct[route]:.2f} {unit} without it, {change:+.2f} within a round")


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

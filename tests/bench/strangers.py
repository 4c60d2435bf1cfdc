"""What a full crowd of connections that have yet to log in makes the bridge hold, on both targets:
each sends small requests as fast as it can and reads nothing, until the bridge reads no more of it.
And the speed of a download once logged in, which the size of a read sets too.
"""

import threading
import time
from pathlib import Path

from bench import BUILD, MEGABYTE, Figure, cpu_percent
from harness.bouncer import Bouncer
from harness.bridge import Bridge
from harness.machine import LinuxMachine, WindowsMachine
from harness.isolation import run_isolated
from harness.strangers import SMALL_SERVICES, UNKNOWN, Deaf

CROWD = 100
MEBIBYTES = 8
# A few MB, as the kernel holds the rest of what they send and of what they leave unread.
GROWTH_GOAL_MB = 5
REQUESTS = {"services": SMALL_SERVICES, "unknown": UNKNOWN}
DOWNLOAD_BYTES = 400_000_000
MACHINES = {"linux": lambda: LinuxMachine("dev", BUILD), "windows": lambda: WindowsMachine("dev")}


def settle(pid, crowd):
    """Until the bridge works no more and no stranger gets more sent."""
    while True:
        sent = sum(deaf.sent for deaf in crowd)
        if cpu_percent(pid, seconds=1) < 1 and sent == sum(deaf.sent for deaf in crowd):
            return


def peak_megabytes(pid):
    peak = Path(f"/proc/{pid}/status").read_text().partition("VmHWM:")[2]
    return int(peak.split()[0]) * 1024 / MEGABYTE


def start_bridge(target):
    return Bridge(MACHINES[target](), Bouncer(build=BUILD)).start()


def growth(target, request):
    bridge = start_bridge(target)
    pid = bridge.process.pid
    settle(pid, [])
    before = peak_megabytes(pid)
    # All have exchanged keys before any floods.
    start = threading.Event()
    crowd = [Deaf(MEBIBYTES, request, start) for _ in range(CROWD)]
    start.set()
    settle(pid, crowd)
    for deaf in crowd:
        deaf.close()
    return peak_megabytes(pid) - before


def download_speed(target):
    bridge = start_bridge(target)
    start = time.perf_counter()
    ssh = bridge.ssh(f"head -c {DOWNLOAD_BYTES} /dev/zero")
    assert len(ssh.output) == DOWNLOAD_BYTES
    return DOWNLOAD_BYTES / MEGABYTE / (time.perf_counter() - start)


def measure():
    for target in MACHINES:
        speed = run_isolated(lambda: download_speed(target))
        assert speed is not None, f"measuring the download on {target} failed"
        yield Figure(f"bridge_download_mb_s_{target}", speed, detail="one, with its connection")
        for kind, request in REQUESTS.items():
            # Each on a machine and a host of its own.
            grown = run_isolated(lambda: growth(target, request))
            assert grown is not None, f"measuring {kind} on {target} failed"
            yield Figure(f"bridge_crowd_mb_{kind}_{target}", grown, at_most=GROWTH_GOAL_MB,
                         detail=f"growth, {CROWD} strangers each sending up to {MEBIBYTES} MiB")

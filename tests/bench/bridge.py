"""The bridge against a jump host: `ssh -J` through the same sshd to a second one.

Then both again through a hop in front of that sshd, which adds a round trip to the bridge's link and
to the first hop of `ssh -J` alike.
"""

import fcntl
import os
import signal
import statistics
import subprocess
import time
from contextlib import contextmanager
from functools import partial

from bench import (CIPHER, DISTANCES, MEGABYTE, Figure, compare, cpu_percent, distant_ratio,
                   hop_changes, machine_and_host, medians, milliseconds_to_run, ratio,
                   rss_megabytes, with_and_without)
from harness import hop
from harness.bridge import ALIAS, Bridge
from harness.sshd import Sshd

BLOCK = bytes(1 << 20)
TRANSFER_BLOCKS = 400
# At a distance the windows take a second or so to grow; these take several.
DISTANT_TRANSFER_BLOCKS = {10: 400, 40: 200}
STALLED_TRANSFERS = 20
SMALL_FRAME_BYTES = 30
FLOODED_COMMANDS = 8
GROWN_TRANSFERS = 4
GROWING_SECONDS = 4
# What docs/performance.md says that the bridge holds with one link: its idle goal, the link's
# budget for stream windows (167,772,160 bytes), the pieces that hold them, its read buffer and
# what waits for the carrier, a control message being decoded, and 4 MB beside each stalled session
# for its local ssh client.


def stalled_bound_mb(sessions):
    return round(30 + 167.8 + 4.2 + 1.3 + 17.8 + 48.2 + sessions * 4, 1)


GROWN_STALLED_BOUND_MB = stalled_bound_mb(GROWN_TRANSFERS)
IDLE_SESSIONS = 8
IDLE_DOWNLOAD_BYTES = 300_000_000


def jump_route(machine, host):
    target = Sshd("127.0.0.3")
    target.authorize(machine.home / ".ssh/id_ed25519")
    return ["ssh", "-c", CIPHER, "-o", "StrictHostKeyChecking=accept-new", "-o", "LogLevel=ERROR",
            "-J", f"{host.sshd.user}@{host.sshd.address}", f"{target.user}@{target.address}"]


def start_session(route, command):
    """Returns once the command is about to run, so that connecting is not part of a figure."""
    ssh = subprocess.Popen([*route, f"echo; {command}"], bufsize=0,
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    for pipe in (ssh.stdin, ssh.stdout):
        fcntl.fcntl(pipe, fcntl.F_SETPIPE_SZ, len(BLOCK))
    assert ssh.stdout.read(1) == b"\n"
    return ssh


@contextmanager
def session(route, command):
    with start_session(route, command) as ssh:
        yield ssh
        ssh.stdin.close()
        assert ssh.wait() == 0


def speed_since(start, transferred, blocks):
    assert transferred == blocks * len(BLOCK)
    return transferred / MEGABYTE / (time.perf_counter() - start)


def upload_speed(route, blocks=TRANSFER_BLOCKS):
    with session(route, "wc -c") as ssh:
        start = time.perf_counter()
        for _ in range(blocks):
            ssh.stdin.write(BLOCK)
        ssh.stdin.close()
        return speed_since(start, int(ssh.stdout.readline()), blocks)


def download_speed(route, blocks=TRANSFER_BLOCKS):
    command = f"read go; dd if=/dev/zero bs={len(BLOCK)} count={blocks} status=none"
    with session(route, command) as ssh, open(os.devnull, "wb") as sink:
        start = time.perf_counter()
        ssh.stdin.write(b"\n")
        pieces = iter(lambda: os.splice(ssh.stdout.fileno(), sink.fileno(), len(BLOCK)), 0)
        return speed_since(start, sum(pieces), blocks)


SAMPLES = {"upload": upload_speed, "download": download_speed}
DIRECTIONS = tuple(SAMPLES)


def echo_milliseconds(route):
    def round_trip():
        start = time.perf_counter()
        ssh.stdin.write(b"x")
        assert ssh.stdout.read(1) == b"x"
        return (time.perf_counter() - start) * 1000

    with session(route, "cat") as ssh:
        return statistics.median(round_trip() for _ in range(500))


def settled_rss_megabytes(pid):
    while cpu_percent(pid, seconds=1) > 1:
        pass
    return rss_megabytes(pid)


def stalled_megabytes(route, pid):
    """Every transfer is stalled both ways: its client writes without end and never reads."""
    sessions = [start_session(route, "cat") for _ in range(STALLED_TRANSFERS)]
    for ssh in sessions:
        subprocess.Popen(["cat", "/dev/zero"], stdout=ssh.stdin, stderr=subprocess.DEVNULL)
    return settled_rss_megabytes(pid), sessions


def commands_under_progress(route, pid, host):
    """Commands to which the host sends progress that nobody reads, as large as a message may be."""
    host.fault("exec", progress=64, progress_bytes=4_000_000)
    try:
        sessions = [start_session(route, "cat") for _ in range(FLOODED_COMMANDS)]
        return settled_rss_megabytes(pid), sessions
    finally:
        host.fault("exec")


def uploads_to_a_deaf_host(route, pid, host):
    """Uploads that run until the host reads no more of the link, which it still keeps open."""
    sessions = [start_session(route, "cat >/dev/null") for _ in range(STALLED_TRANSFERS)]
    for ssh in sessions:
        subprocess.Popen(["cat", "/dev/zero"], stdout=ssh.stdin, stderr=subprocess.DEVNULL)
    host.set(stop_reading=True)
    try:
        return settled_rss_megabytes(pid), sessions
    finally:
        host.set(stop_reading=False)


def grown_stalled_megabytes(route, pid):
    """Downloads that run flat out, one at a time so that each window grows, and then stop reading."""
    sessions = []
    with open(os.devnull, "wb") as sink:
        for _ in range(GROWN_TRANSFERS):
            sessions.append(ssh := start_session(route, "cat /dev/zero"))
            end = time.monotonic() + GROWING_SECONDS
            while time.monotonic() < end:
                os.splice(ssh.stdout.fileno(), sink.fileno(), len(BLOCK))
    return settled_rss_megabytes(pid), sessions


def download_beside_idle(routes):
    """A download beside sessions that each downloaded flat out, one after the other so that each
    window grew, and then stay open and idle."""
    idle, command = [], f"head -c {IDLE_DOWNLOAD_BYTES} /dev/zero; cat"
    with open(os.devnull, "wb") as sink:
        for _ in range(IDLE_SESSIONS):
            idle.append(ssh := start_session(routes[0], command))
            left = IDLE_DOWNLOAD_BYTES
            while left:
                size = os.splice(ssh.stdout.fileno(), sink.fileno(), min(left, len(BLOCK)))
                assert size > 0
                left -= size
    sample = partial(download_speed, blocks=DISTANT_TRANSFER_BLOCKS[40])
    speeds = medians(sample, *routes, rounds=3)
    end_all(idle)
    return ratio("bridge_download_ratio_40ms_beside_idle", *speeds, "MB/s",
                 f", beside {IDLE_SESSIONS} idle sessions", at_least=0.9)


def end_all(sessions):
    for ssh in sessions:
        ssh.kill()
        ssh.wait()


def restart(bridge):
    """A new link measures its round trip at once; an open one only every ten seconds."""
    bridge.process.signal(signal.SIGTERM)
    bridge.process.wait(None)
    return bridge.start().process.pid


def at_distance(distance, routes, host, directions):
    for direction in directions:
        blocks = DISTANT_TRANSFER_BLOCKS[distance]
        if direction == "upload" and not host.scenario.get("grow_windows"):
            blocks //= 4  # The host's window holds it to some 26 MB/s at 10 ms.
        sample = partial(SAMPLES[direction], blocks=blocks)
        speeds = medians(sample, *routes, rounds=5 if distance == 10 else 3)
        yield distant_ratio("bridge", direction, distance, speeds, host)


def set_up(**scenario):
    machine, host = machine_and_host(**scenario)
    bridge = Bridge(machine, host).start()
    return bridge, (["ssh", "-c", CIPHER, ALIAS], jump_route(machine, host))


def measure():
    bridge, routes = set_up()
    machine, host, pid, bridged = bridge.machine, bridge.host, bridge.process.pid, routes[0]

    # Long enough to hold one heartbeat of the link.
    yield Figure("bridge_idle_cpu_percent", cpu_percent(pid, seconds=15), at_most=0.1)
    yield Figure("bridge_idle_rss_mb", rss_megabytes(pid), at_most=30)
    yield compare("bridge_connect_ratio", lambda route: milliseconds_to_run(machine, [*route, "true"]),
                  *routes, rounds=11, unit="ms", at_most=0.35)
    yield compare("bridge_echo_ratio", echo_milliseconds, *routes, rounds=7, unit="ms", at_most=1.5)
    megabytes, stalled = stalled_megabytes(bridged, pid)
    yield Figure("bridge_stalled_rss_mb", megabytes, at_most=100)
    end_all(stalled)
    # A host may send a stream's bytes a few at a time, which the bridge holds as compactly.
    host.set(frame_bytes=SMALL_FRAME_BYTES)
    megabytes, stalled = stalled_megabytes(bridged, restart(bridge))
    yield Figure("bridge_stalled_rss_mb_small_frames", megabytes, at_most=100,
                 detail=f"the host's frames carry {SMALL_FRAME_BYTES} bytes")
    end_all(stalled)
    host.set(frame_bytes=0)
    limits = host.scenario["limits"]
    host.set(limits=limits | {"max_control_frame": 4 << 20})
    megabytes, running = commands_under_progress(bridged, restart(bridge), host)
    yield Figure("bridge_rss_mb_flooding_progress", megabytes, at_most=stalled_bound_mb(FLOODED_COMMANDS),
                 detail=f"{FLOODED_COMMANDS} commands, each sent 64 messages of 4 MB")
    end_all(running)
    host.set(limits=limits)
    megabytes, stalled = uploads_to_a_deaf_host(bridged, restart(bridge), host)
    yield Figure("bridge_rss_mb_host_stops_reading", megabytes, at_most=stalled_bound_mb(STALLED_TRANSFERS),
                 detail=f"{STALLED_TRANSFERS} uploads")
    end_all(stalled)
    megabytes, stalled = grown_stalled_megabytes(bridged, restart(bridge))
    yield Figure("bridge_grown_stalled_rss_mb", megabytes, at_most=GROWN_STALLED_BOUND_MB)
    end_all(stalled)

    detour = hop.Detour(host.sshd)
    speeds = with_and_without(
        detour, lambda: restart(bridge),
        {direction: (SAMPLES[direction], routes[0], (routes[1], routes[1]))
         for direction in DIRECTIONS}, rounds=7)
    for direction, goal in (("upload", 0.8), ("download", 0.9)):
        yield ratio(f"bridge_{direction}_ratio", *speeds[direction].medians()[0], "MB/s",
                    at_least=goal)
        yield from hop_changes(f"bridge_{direction}", speeds[direction], "MB/s")

    delay = detour.insert()
    for distance in DISTANCES:
        delay.set_round_trip(distance)
        pid = restart(bridge)
        yield from at_distance(distance, routes, host, DIRECTIONS)
        if distance == 10:
            megabytes, stalled = stalled_megabytes(bridged, pid)
            yield Figure("bridge_stalled_rss_mb_10ms", megabytes, at_most=150)
            end_all(stalled)
    megabytes, stalled = grown_stalled_megabytes(bridged, pid)
    yield Figure("bridge_grown_stalled_rss_mb_40ms", megabytes, at_most=GROWN_STALLED_BOUND_MB)
    end_all(stalled)
    restart(bridge)
    yield download_beside_idle(routes)

"""The bridge against a jump host: `ssh -J` through the same sshd to a second one."""

import fcntl
import os
import statistics
import subprocess
import time
from contextlib import contextmanager

from bench import (CIPHER, MEGABYTE, Figure, compare, cpu_percent, machine_and_host,
                   milliseconds_to_run, rss_megabytes)
from harness.bridge import ALIAS, Bridge
from harness.sshd import Sshd

BLOCK = bytes(1 << 20)
TRANSFER_BLOCKS = 400
STALLED_TRANSFERS = 20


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


def speed_since(start, transferred):
    assert transferred == TRANSFER_BLOCKS * len(BLOCK)
    return transferred / MEGABYTE / (time.perf_counter() - start)


def upload_speed(route):
    with session(route, "wc -c") as ssh:
        start = time.perf_counter()
        for _ in range(TRANSFER_BLOCKS):
            ssh.stdin.write(BLOCK)
        ssh.stdin.close()
        return speed_since(start, int(ssh.stdout.readline()))


def download_speed(route):
    command = f"read go; dd if=/dev/zero bs={len(BLOCK)} count={TRANSFER_BLOCKS} status=none"
    with session(route, command) as ssh, open(os.devnull, "wb") as sink:
        start = time.perf_counter()
        ssh.stdin.write(b"\n")
        pieces = iter(lambda: os.splice(ssh.stdout.fileno(), sink.fileno(), len(BLOCK)), 0)
        return speed_since(start, sum(pieces))


def echo_milliseconds(route):
    def round_trip():
        start = time.perf_counter()
        ssh.stdin.write(b"x")
        assert ssh.stdout.read(1) == b"x"
        return (time.perf_counter() - start) * 1000

    with session(route, "cat") as ssh:
        return statistics.median(round_trip() for _ in range(500))


def stalled_megabytes(route, pid):
    """Every transfer is stalled both ways: its client writes without end and never reads."""
    sessions = [start_session(route, "cat") for _ in range(STALLED_TRANSFERS)]
    for ssh in sessions:
        subprocess.Popen(["cat", "/dev/zero"], stdout=ssh.stdin, stderr=subprocess.DEVNULL)
    while cpu_percent(pid, seconds=1) > 1:
        pass
    return rss_megabytes(pid)


def measure():
    machine, host = machine_and_host()
    pid = Bridge(machine, host).start().process.pid
    routes = bridged, _ = ["ssh", "-c", CIPHER, ALIAS], jump_route(machine, host)

    # Long enough to hold one heartbeat of the link.
    yield Figure("bridge_idle_cpu_percent", cpu_percent(pid, seconds=15), at_most=0.1)
    yield Figure("bridge_idle_rss_mb", rss_megabytes(pid), at_most=30)
    yield compare("bridge_connect_ratio", lambda route: milliseconds_to_run(machine, [*route, "true"]),
                  *routes, rounds=11, unit="ms", at_most=0.35)
    yield compare("bridge_echo_ratio", echo_milliseconds, *routes, rounds=7, unit="ms", at_most=1.5)
    yield compare("bridge_upload_ratio", upload_speed, *routes, rounds=5, unit="MB/s", at_least=0.8)
    yield compare("bridge_download_ratio", download_speed, *routes, rounds=5, unit="MB/s", at_least=0.8)
    yield Figure("bridge_stalled_rss_mb", stalled_megabytes(bridged, pid), at_most=100)

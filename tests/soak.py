"""`./dev soak MINUTES`: sessions and link cuts without end, while the bridge must stay level."""

import os
import signal
import socket
import sys
import time

from bench import rss_megabytes
from harness import processes, wait_until
from harness.bouncer import Bouncer
from harness.bridge import PORT, Bridge
from harness.isolation import run_isolated
from harness.machine import LinuxMachine

PAYLOAD = os.urandom(2 << 20)
MAX_CONTROL_FRAME = 4096


def churn(bridge, round_number):
    for client in [bridge.start_ssh("cat", input=PAYLOAD) for _ in range(4)]:
        assert client.wait().output == PAYLOAD
    assert "exceeds max" in bridge.ssh("echo", "x" * (2 * MAX_CONTROL_FRAME), status=1).stderr
    # A reader that leaves ends its pipeline, and a crowd that does not log in is turned away.
    leaving = bridge.machine.start_tool("sh", "-c", "ssh tavrin-59 yes | head -c 5", input=processes.KEEP_OPEN)
    assert leaving.wait().output == b"y\ny\ny"
    # One that stalls with its window full, then reads on for a while and leaves.
    stalling = bridge.machine.start_tool("sh", "-c", "ssh tavrin-59 cat /dev/zero | { sleep 1; head -c 20000000 | wc -c; }")
    assert stalling.wait().output.strip() == b"20000000"
    for connection in [socket.create_connection(("127.0.0.1", PORT)) for _ in range(150)]:
        connection.close()
    wait_until(lambda: bridge.ssh("true", status=None).status == 0, "a session after the crowd")
    killed = bridge.start_ssh("echo started; exec cat", input=processes.KEEP_OPEN).wait_for("started")
    killed.signal(signal.SIGKILL)
    killed.wait(None)
    killed.stdin.close()

    for pid in bridge.host.pids("data-bridge") + (bridge.host.pids("link") if round_number % 2 else []):
        os.kill(pid, signal.SIGKILL)
    bridge.process.wait_for("[bridge] link up", count=round_number + 1)
    wait_until(lambda: len(processes.find(executable="/usr/bin/ssh")) == 2, "only the two carriers")


def soak(minutes):
    machine = LinuxMachine("dev")
    # What the sanitizer holds back would look like growth.
    machine.env["ASAN_OPTIONS"] += ":quarantine_size_mb=8"
    host = Bouncer(gateway=True)
    # A host that pings at its shortest interval, and takes only short control messages.
    host.set(limits={"max_control_frame": MAX_CONTROL_FRAME, "heartbeat_interval_ms": 15000}, ping_ms=10)
    bridge = Bridge(machine, host).start()
    samples, end = [], time.monotonic() + 60 * minutes
    while time.monotonic() < end or len(samples) < 8:
        churn(bridge, len(samples) + 1)
        pid = bridge.process.pid
        samples.append((rss_megabytes(pid), len(os.listdir(f"/proc/{pid}/fd")), len(processes.find())))

    quarter = len(samples) // 4
    early, late = (list(map(min, zip(*part))) for part in (samples[quarter:2 * quarter], samples[-quarter:]))
    print(f"{len(samples)} rounds")
    for name, before, after in zip(("megabytes", "descriptors", "processes"), early, late):
        print(f"{name:<12}{before:8.0f} ->{after:6.0f}")
    return late[0] <= 1.2 * early[0] and late[1] <= early[1] and late[2] <= early[2]


if __name__ == "__main__":
    sys.exit(0 if run_isolated(lambda: soak(float(sys.argv[1]))) else 1)

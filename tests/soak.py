"""`./dev soak MINUTES`: sessions, crowds and link cuts without end, while the bridge and the share
must stay level."""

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
from harness.share import PASSWORD, READY, smbclient

PAYLOAD = os.urandom(2 << 20)
MAX_CONTROL_FRAME = 4096
SILENT_PORT = 7102

# Keeps each connection for a minute after the client's end, which is "never" to a round.
SILENT = f"""
import socket, threading, time

def hold(connection):
    while connection.recv(65536):
        pass
    time.sleep(60)
    connection.close()

listener = socket.create_server(("127.0.0.1", {SILENT_PORT}), backlog=512)
print("serving", flush=True)
while True:
    threading.Thread(target=hold, args=(listener.accept()[0],), daemon=True).start()
"""


def carriers(parent):
    """The ssh children of a process."""
    return [pid for pid in processes.find(executable="/usr/bin/ssh")
            if open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[1] == str(parent)]


def crowds(bridge, share, round_number):
    # Forwards that stay half open leave room for a session, and are refused with a line per run.
    forwarding = bridge.start_ssh(options=[
        "-N", "-o", "PermitLocalCommand=yes", "-o", "LocalCommand=echo forwarding",
        f"-L{SILENT_PORT}:127.0.0.1:{SILENT_PORT}"]).wait_for("forwarding")
    for _ in range(130):
        with socket.create_connection(("127.0.0.1", SILENT_PORT)) as connection:
            connection.sendall(b"x")
    bridge.process.wait_for("[bridge] forwards hold all of the link's streams", count=round_number)
    bridge.ssh("true")
    forwarding.signal(signal.SIGKILL)
    forwarding.wait(None)

    # Connections to the share that send nothing keep no client out.
    wait_until(lambda: smbclient("ls", status=None).status == 0, "the share to serve")
    idle = [socket.create_connection(("127.0.0.1", 1445)) for _ in range(140)]
    assert all(connection.recv(1) == b"" for connection in idle[:76])
    smbclient("ls")
    for connection in idle:
        connection.close()
    # Each round's own lines, and smbd's last words after each cut, but nothing for each connection.
    said = [line for line in share.stderr.splitlines() if line.startswith("[share]")]
    assert len(said) < 30 * round_number, "\n".join(said[-60:])


def churn(bridge, share, round_number):
    crowds(bridge, share, round_number)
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
    wait_until(lambda: len(carriers(bridge.process.pid)) == 2, "only the bridge's two carriers")
    wait_until(lambda: smbclient("ls", status=None).status == 0, "the share to serve again")
    wait_until(lambda: len(carriers(share.pid)) == 2, "only the share's two carriers")


def soak(minutes):
    machine = LinuxMachine("dev")
    # What the sanitizer holds back would look like growth.
    machine.env["ASAN_OPTIONS"] += ":quarantine_size_mb=8"
    host = Bouncer(gateway=True)
    # A host that pings at its shortest interval, and takes only short control messages.
    host.set(limits={"max_control_frame": MAX_CONTROL_FRAME, "heartbeat_interval_ms": 15000}, ping_ms=10)
    bridge = Bridge(machine, host).start()
    host.start_inside("exec python3 -", input=SILENT).wait_for("serving")
    share = machine.start("share", "--password", PASSWORD).wait_for(READY)
    samples, end = [], time.monotonic() + 60 * minutes
    while time.monotonic() < end or len(samples) < 8:
        churn(bridge, share, len(samples) + 1)
        sample = []
        for pid in (bridge.process.pid, share.pid):
            sample += [rss_megabytes(pid), len(os.listdir(f"/proc/{pid}/fd"))]
        samples.append((*sample, len(processes.find())))

    quarter = len(samples) // 4
    early, late = (list(map(min, zip(*part))) for part in (samples[quarter:2 * quarter], samples[-quarter:]))
    print(f"{len(samples)} rounds")
    names = ("bridge megabytes", "bridge descriptors", "share megabytes", "share descriptors", "processes")
    for name, before, after in zip(names, early, late):
        print(f"{name:<20}{before:8.0f} ->{after:6.0f}")
    megabytes_level = all(late[i] <= 1.2 * early[i] for i in (0, 2))
    return megabytes_level and all(late[i] <= early[i] for i in (1, 3, 4))


if __name__ == "__main__":
    sys.exit(0 if run_isolated(lambda: soak(float(sys.argv[1]))) else 1)

"""The bridge's one link under requests too large for it and bursts that fill its queue."""

import re
import signal
import socket
from concurrent.futures import ThreadPoolExecutor

from harness import wait_until
from harness.bridge import Bridge
from harness.processes import KEEP_OPEN

ECHO_PORT, SILENT_PORT = 7101, 7102

SERVICES = f"""
import socket, threading

def serve(port, handle):
    listener = socket.create_server(("127.0.0.1", port), backlog=512)
    def accept():
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=handle, args=(connection,), daemon=True).start()
    threading.Thread(target=accept).start()

def echo(connection):
    while data := connection.recv(65536):
        connection.sendall(data)
    connection.close()

def silent(connection):
    while connection.recv(65536):
        pass
    threading.Event().wait()

serve({ECHO_PORT}, echo)
serve({SILENT_PORT}, silent)
print("serving", flush=True)
"""


def start_bridge(machine, bouncer, **scenario):
    """With the host so set from the link's hello on."""
    bridge = Bridge(machine, bouncer)
    bouncer.set(**scenario)
    return bridge.start()


def test_a_command_too_long_for_the_host_fails_alone(machine, bouncer):
    bridge = start_bridge(machine, bouncer, limits={"max_control_frame": 4096})
    cat = bridge.start_ssh("cat", input=KEEP_OPEN)
    cat.stdin.write(b"before\n")
    cat.wait_for("before")

    word = "x" * 8000
    refused = bridge.ssh("echo", word, status=1)
    assert re.fullmatch(r"status too_long: control message length 8\d{3} exceeds max 4096\n", refused.stderr)
    assert not refused.output
    assert bridge.ssh("echo", word[:3000]).stdout == word[:3000] + "\n"

    cat.stdin.write(b"after\n")
    cat.wait_for("after")
    cat.stdin.close()
    assert cat.wait().stdout == "before\nafter\n"
    assert "link down" not in bridge.process.stderr


def test_a_burst_keeps_the_link_and_every_cancel_reaches_the_host(machine, bouncer):
    bridge = start_bridge(machine, bouncer, limits={"heartbeat_interval_ms": 200}, ping_ms=10)
    bouncer.start_inside("exec python3 -", input=SERVICES).wait_for("serving")
    forwarding = bridge.start_ssh(options=[
        "-N", "-o", "PermitLocalCommand=yes", "-o", "LocalCommand=echo forwarding",
        f"-L{ECHO_PORT}:127.0.0.1:{ECHO_PORT}", f"-L{SILENT_PORT}:127.0.0.1:{SILENT_PORT}"]).wait_for("forwarding")

    def echoes(_):
        with socket.create_connection(("127.0.0.1", ECHO_PORT)) as connection:
            connection.sendall(b"x")
            return connection.recv(1) == b"x"

    with ThreadPoolExecutor(50) as pool:
        assert all(pool.map(echoes, range(500)))

    held = [socket.create_connection(("127.0.0.1", SILENT_PORT)) for _ in range(100)]
    wait_until(lambda: len(bouncer.started("tcpip")) == 600, "every forward to reach the host")
    forwarding.signal(signal.SIGKILL)
    wait_until(lambda: bouncer.open_operations() == 0, "every operation at the host to end")
    for connection in held:
        connection.close()

    bridge.ssh("true")
    assert "link down" not in bridge.process.stderr
    assert "no pong" not in {end["reason"] for end in bouncer.events("end")}


def test_a_probe_keeps_no_more_output_than_its_bound(machine, bouncer):
    bridge = Bridge(machine, bouncer)
    bouncer.run_inside("printf '#!/bin/sh\\nyes | tr -d \"\\\\n\" | head -c 17000000\\n' >/usr/local/bin/id; "
                       "chmod +x /usr/local/bin/id")
    stopped = bridge.machine.run("bridge", status=1)
    assert "standard output of the command exceeds 16777216-byte cap" in stopped.stderr


REFUSING_FORWARDS = ("[bridge] forwards hold all of the link's streams but the 16 kept for sessions; "
                     "refusing more\n")


def test_forwards_that_stay_half_open_leave_room_for_sessions(machine, host):
    bridge = start_bridge(machine, host)
    bridge.host.start_inside("exec python3 -", input=SERVICES).wait_for("serving")
    bridge.start_ssh(options=["-N", "-o", "PermitLocalCommand=yes", "-o", "LocalCommand=echo forwarding",
                              f"-L{SILENT_PORT}:127.0.0.1:{SILENT_PORT}"]).wait_for("forwarding")

    # The server never closes, so each forward stays open after its client has gone, as under sshd.
    for _ in range(130):
        with socket.create_connection(("127.0.0.1", SILENT_PORT)) as connection:
            connection.sendall(b"x")
    bridge.process.wait_for(REFUSING_FORWARDS)
    bridge.ssh("true")
    assert bridge.ssh("echo", "in").stdout == "in\n"
    assert bridge.process.stderr.count("refusing more") == 1
    assert "direct-tcpip bridge" not in bridge.process.stderr

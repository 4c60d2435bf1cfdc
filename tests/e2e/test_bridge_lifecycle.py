"""Starting the bridge, and keeping it running while the link comes and goes."""

import contextlib
import os
import signal
import socket
import sys
from pathlib import Path

import pytest

from harness import ROOT, processes, snapshot, wait_until, write_file
from harness.bridge import PORT, Bridge
from harness.processes import KEEP_OPEN
from harness.sshd import public_key

PATTERN = f"[127.0.0.1]:{PORT}"
STALE_KEY = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
LOST = ("tavrin: lost the link to the container before the command ended: if the container has stopped, "
        "run `tavrin up`; if the bridge does not reconnect, start it again\n")


def stop(bridge):
    bridge.process.signal(signal.SIGINT)
    bridge.process.wait(None)


def kill(pids, how=signal.SIGKILL):
    assert pids
    for pid in pids:
        # Under Wine the stand-in for ssh and the ssh that it starts share a command line and end
        # together.
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, how)


def carriers(command=""):
    return processes.find("BatchMode=yes", f"bouncer {command}")


def link_states(bridge):
    lines = bridge.process.stderr.splitlines()
    return [line.split()[-1] for line in lines if line.startswith("[bridge] link ")]


def test_keys_and_the_pin_are_written_once(machine, bouncer):
    machine.keep_logs()
    bridge = Bridge(machine, bouncer)
    others = f"# mine\n[127.0.0.1]:2260 {STALE_KEY}\n"
    known_hosts = write_file(machine.home / ".ssh/known_hosts", f"{PATTERN} {STALE_KEY}\n{others}")
    assert "(stale entry replaced)" in bridge.start().process.stderr
    assert known_hosts.read_text() == f"{others}{PATTERN} {public_key(bridge.keys / 'host_ed25519')}\n"
    for key in (bridge.keys / "host_ed25519", bridge.keys / "client_ed25519"):
        assert machine.run_tool("ssh-keygen", "-yf", key).stdout.strip() == public_key(key)
        assert key.stat().st_mode & 0o777 == machine.private_mode

    def files():
        paths = [*machine.config_dir.rglob("*"), *known_hosts.parent.iterdir()]
        return {path: (path.stat().st_ino, path.stat().st_mtime_ns) for path in paths if path.is_file()}

    before = files()
    second = machine.run("bridge", status=1).stderr
    assert f"error: 127.0.0.1:{PORT} is already in use, so this bridge did not start." in second
    [refused] = machine.records("bridge_port_unavailable")
    assert (refused["port"], refused["kind"]) == (PORT, "AddrInUse")
    stop(bridge)
    assert bridge.start("--user", "root").ssh("id -un").stdout == "root\n"
    assert files() == before

    stop(bridge)
    (bridge.keys / "host_ed25519").unlink()
    (bridge.keys / "client_ed25519.pub").unlink()
    assert "(stale entry replaced)" in bridge.start().process.stderr


def test_a_file_that_cannot_be_read_is_left_alone(machine, bouncer):
    bridge = Bridge(machine, bouncer)
    known_hosts = write_file(machine.home / ".ssh/known_hosts", b"# caf\xe9\n")
    refusal = machine.run("bridge", status=1).stderr
    assert f"error: could not update {machine.native(known_hosts)}: io error: " in refusal
    assert known_hosts.read_bytes() == b"# caf\xe9\n"

    (bridge.keys / "host_ed25519").write_text("damaged")
    before = snapshot(bridge.keys)
    assert "error: could not load bridge keys: ssh key error: " in machine.run("bridge", status=1).stderr
    assert snapshot(bridge.keys) == before


def test_the_self_test_judges_the_bridge_that_prints_it(machine, bouncer):
    """It runs what the banner tells the user to run, so on another port it reaches that bridge, alone or beside
    one on the alias's port; and a failed self-test stops nothing."""
    bridge = Bridge(machine, bouncer)
    alone = machine.start("bridge", "--port", "2260").wait_for("self-test")
    assert "Connect via `ssh -p 2260 tavrin-59`." in alone.stderr
    assert "[bridge] self-test ok (ssh tavrin-59 echo round-trip)\n" in alone.stderr
    bridge.start()
    broken = machine.start("bridge", "--port", "2261", "--user", "nosuch").wait_for("self-test")
    assert ("[bridge] self-test FAILED: ssh to tavrin-59 returned exit 126: unable to find user nosuch"
            in broken.stderr)
    assert "unable to find user nosuch" in bridge.ssh("true", options=["-p", "2261"], status=126).stderr
    assert bridge.ssh("echo $USER", options=["-p", "2260"]).stdout == bridge.ssh("echo $USER").stdout


@pytest.mark.parametrize("outage", ["killed carrier", "killed host", "frozen host"])
def test_the_link_is_repaired(machine, host, outage):
    if outage == "frozen host":
        host.set(limits={"heartbeat_interval_ms": 1500})
    bridge = Bridge(machine, host).start()
    interrupted = bridge.start_ssh("echo started; cat", input=KEEP_OPEN).wait_for("started")

    serving = "data-bridge" if host.gateway else "link"
    if outage == "killed carrier":
        kill(carriers(serving))
    else:
        kill(host.pids("link") + host.pids("data-bridge"),
             signal.SIGSTOP if outage == "frozen host" else signal.SIGKILL)
    bridge.process.wait_for("[bridge] link up", count=2)
    lost = interrupted.wait(None)
    assert (lost.status, lost.stdout, lost.stderr) == (1, "started\n", LOST)
    assert bridge.ssh("echo again").stdout == "again\n"
    assert link_states(bridge) == ["up", "down", "up"]


def test_an_ssh_waits_for_a_host_that_comes_back(bridge):
    bridge.host.fault("hello", die=True)
    kill(bridge.host.pids("link"))
    bridge.process.wait_for("[bridge] link down")
    waiting = [bridge.start_ssh("echo patient") for _ in range(3)]
    bridge.host.wait_for("hello", len(bridge.host.events("hello")) + 2)
    bridge.host.fault("hello")
    assert [ssh.wait().stdout for ssh in waiting] == ["patient\n"] * 3
    # The line may reach the test after the commands that the new link carried.
    bridge.process.wait_for("[bridge] link up", count=2)
    assert link_states(bridge) == ["up", "down", "up"]


def test_only_a_repair_that_an_ssh_waits_for_ends_the_bridge(machine, host):
    machine.keep_logs()
    bridge = Bridge(machine, host).start()
    process = bridge.process
    hellos = len(host.events("hello"))
    host.fault("hello", hold=True)
    kill(host.pids("link") + host.pids("data-bridge"))
    host.wait_for("hello", hellos + 1)
    wait_until(lambda: not carriers(), "the first repair to be given up")
    assert process.status is None

    bridge.ssh("true", status=255)
    assert "error: bridge stopped: bouncer link dropped; " in process.wait(1).stderr
    assert link_states(bridge) == ["up", "down"]
    events = ["bridge_listening", "bridge_relink_abandoned", "bridge_closed"]
    [listening], [abandoned], [closed] = map(machine.records, events)
    assert (abandoned["container"], abandoned["reason"]) == (listening["container"], "no usable link after 20s")
    assert (closed["port"], closed["container"]) == (PORT, listening["container"])
    assert closed["reason"].startswith("bouncer link dropped; ")
    wait_until(lambda: not carriers(), "the last carrier to end")


def test_a_listener_that_breaks_ends_the_bridge(bridge):
    # A listening socket destroyed from outside fails every accept after it.
    processes.run(["ss", "-K", "state", "listening", "src", f"127.0.0.1:{PORT}"])
    wait_until(lambda: bridge.process.status is not None, "the bridge to end")
    stopped = bridge.process.wait(1).stderr
    assert f"error: bridge stopped: io error: could not accept connections on 127.0.0.1:{PORT}: " in stopped
    assert "trying again" not in stopped


def test_a_refused_data_session_ends_the_bridge(machine, gateway):
    Bridge(machine, gateway)
    gateway.fault("data_hello", die=True)
    printed = machine.run("bridge", "--user", "dev", status=1).stderr
    assert "error: bridge stopped: io error: bridge transport: " in printed
    assert "link up" not in printed


def test_a_killed_bridge_leaves_no_carrier_and_no_file(machine, gateway):
    bridge = Bridge(machine, gateway)
    with open(machine.home / ".ssh/config", "a") as config:
        config.write("Host *\n  RekeyLimit 64K\n")
    assert bridge.start().ssh("wc -c", input=bytes(2_000_000)).stdout == "2000000\n"
    bridge.process.signal(signal.SIGKILL)
    wait_until(lambda: not carriers(), "the carriers to end")
    assert not [*machine.temp.iterdir(), *machine.home.rglob("quandel-*")]


@pytest.mark.only("windows")
@pytest.mark.parametrize("end", ["closed console", "logoff", "taskkill"])
def test_the_end_of_its_console_or_session_stops_the_bridge_as_the_tray_would(request, machine, bouncer, end):
    machine.keep_logs()
    if end != "closed console":
        request.getfixturevalue("desktop")  # Under Wine a window needs a display.
    # A carrier that outlives its link, as one may on a slow network.
    machine.fake("ssh", 'case " $* " in *" bouncer "*) ssh "$@"; exec sleep 600;; esac; exec ssh "$@"')
    bridge = Bridge(machine, bouncer).start()
    assert carriers()
    [pid] = {record["pid"] for record in machine.records("session") if "bridge" in record["argv"]}
    if end == "closed console":
        ended = machine.end_console(pid)
    elif end == "logoff":
        # A console program that has loaded user32 hears of a logoff only through a window. A bridge
        # that has stopped lets the session go on at once, well before the grace that it may take.
        ended = machine.end_session("tavrin-session-end", 3000)
    else:
        # Without /F it asks each window of the process to close, the hidden one that hears the session's end
        # among them, and nothing ends the process after that.
        machine.taskkill(pid)
        wait_until(lambda: bridge.process.status is not None, "the bridge to end")
        ended = bridge.process.wait(1).status
    bridge.process.wait(None)
    assert ended in (1, machine.ended_by_windows)  # Windows may end it as it exits.
    assert [record["pid"] for record in machine.records("stop_requested")] == [pid]
    wait_until(lambda: not carriers(), "the carriers to end")


def test_the_demo():
    demo, env = [sys.executable, "-B", "-m", "demo", "sanitize"], {"PYTHONPATH": ROOT / "tests"}
    assert processes.run(demo, env=env).stdout.endswith("Hello from dev@sandbox, through the bridge.\n")

    on_a_terminal = [sys.executable, "-c", "import pty, sys; pty.spawn(sys.argv[1:])", *demo]
    shell = processes.Process(on_a_terminal, env=env, input=KEEP_OPEN).wait_for("dev@sandbox:")
    shell.stdin.write(b"echo $((6 * 7))nd; exit\n")
    assert "42nd" in shell.wait().stdout
    assert not processes.find("tavrin bridge") + processes.find("sshd")


def lingering(port):
    """The connections of the port that the system keeps after they were closed (TIME_WAIT)."""
    rows = [line.split() for line in Path("/proc/net/tcp").read_text().splitlines()[1:]]
    return [row for row in rows if row[1].endswith(f":{port:04X}") and row[3] == "06"]


def test_a_stopped_bridge_leaves_nothing_on_its_port(machine, bouncer):
    """On Windows a connection that the bridge closed would keep the next start from binding the
    port for minutes; one that it resets does not linger."""
    machine.keep_logs()
    bridge = Bridge(machine, bouncer).start()
    # A client that waits, so that the bridge is the first to close.
    client = socket.create_connection(("127.0.0.1", PORT))
    assert client.recv(100).startswith(b"SSH-2.0-")
    [pid] = {record["pid"] for record in machine.records("session") if "bridge" in record["argv"]}
    if machine.target == "windows":
        ended = machine.end_console(pid)
        bridge.process.wait(None)
        assert ended in (1, machine.ended_by_windows)
    else:
        bridge.process.signal(signal.SIGTERM)
        bridge.process.wait(1)
    assert machine.records("stop_requested")
    with pytest.raises(ConnectionResetError):
        while client.recv(4096):
            pass
    client.close()
    assert not lingering(PORT)
    machine.start("bridge").wait_for("listening on")


def test_a_stop_ends_a_bridge_that_waits_for_its_keys_folder(request, machine, bouncer):
    """Another process holds the folder, as one that makes the keys would: the bridge's exit does not wait. Windows
    ends a process at the grace's end, so there the bridge must let a logoff go on well before."""
    if machine.target == "windows":
        request.getfixturevalue("desktop")  # Under Wine a window needs a display.
    bridge = Bridge(machine, bouncer)
    bridge.keys.mkdir(parents=True, exist_ok=True)
    machine.keep_logs()
    holder = machine.start("hold-folder", bridge.keys, program="tests/driver_child", input=KEEP_OPEN).wait_for("held")
    process = machine.start("bridge").wait_for("generating/loading bridge keypairs")
    if machine.target == "linux":
        process.signal(signal.SIGTERM)
    else:
        machine.end_session("tavrin-session-end", 3000)
    wait_until(lambda: process.status is not None, "the bridge to end")
    assert holder.status is None
    holder.stdin.close()
    holder.wait()

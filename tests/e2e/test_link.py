"""The link by itself, through real ssh and sshd."""

import os
import signal

import pytest

from harness import processes, wait_until, write_file

LOST = "transport_lost: link transport closed before the operation terminated"


@pytest.fixture
def link(machine):
    """Starts the driver. Afterwards no ssh and no temporary file may be left."""
    yield lambda *args: machine.start(*args, program="tests/driver_link")
    wait_until(lambda: not processes.find("BatchMode=yes"), "ssh to end")
    assert not list(machine.temp.iterdir())


def test_verbs_commands_and_streams(machine, host, link):
    host.admit(machine)
    assert link("verbs").wait().stdout == "building /box exited v stopped started destroyed\n"
    assert host.wait_for("go_away")[0]["code"] == 0

    box = host.add_container()
    result = link("exec", box, "echo out; echo err >&2; exit 3").wait(status=3)
    assert (result.stdout, result.stderr) == ("out\n", "err\n")
    link("exec", box, "kill -9 $$").wait(status=137)

    big = write_file(machine.home / "big", os.urandom(64 << 20))
    assert link("exec", box, "cat", big).wait().output == big.read_bytes()

    host.start_inside("""python3 -uc '
import socket, time
server = socket.create_server(("127.0.0.1", 7000)); print("listening")
client = server.accept()[0]; question = client.makefile("rb").read()
time.sleep(1); client.sendall(question.upper())'""").wait_for("listening")
    assert link("tcp", box, "7000", write_file(big, "late")).wait().stdout == "LATE"


def test_failures_say_what_happened(machine, gateway, link):
    refused = link("verbs").wait(status=255).stderr
    assert "transport_lost: read HelloReply: hello truncated; remote stderr: " in refused
    assert "Permission denied" in refused

    gateway.admit(machine)
    box = gateway.add_container()
    for step, fault, text in [
        ("hello", dict(refuse="principal_denied"), "status principal_denied: refused"),
        ("data_hello", dict(refuse="not_ready"), "bouncer reported error: not_ready: refused"),
        ("data_hello", dict(die=True), "data bridge: read DataReply: data preface truncated"),
        ("exec", dict(refuse="user_invalid"), "status user_invalid: refused"),
        ("exec", dict(die_after_result=True), LOST),
    ]:
        gateway.fault(step, **fault)
        assert text in link("exec", box, "echo lost").wait(status=255).stderr
        gateway.fault(step)

    # As large as the host may make them: a command never reads its progress, and a list answer of
    # empty entries would decode to a hundred times its size.
    gateway.set(limits=gateway.scenario["limits"] | {"max_control_frame": 4 << 20})
    gateway.fault("exec", progress=64, progress_bytes=4_000_000)
    assert link("exec", box, "echo kept").wait().stdout == "kept\n"
    gateway.fault("list", empty_entries=1_500_000)
    assert "ListResult.containers: more entries than a message of" in link("verbs").wait(status=255).stderr


def test_a_mute_host_gets_one_ping(machine, bouncer, link):
    bouncer.admit(machine)
    bouncer.set(mute=True, limits={"heartbeat_interval_ms": 200})
    assert LOST in link("exec", bouncer.add_container(), "true").wait(status=255).stderr
    assert len(bouncer.events("ping")) == 1


def test_a_connect_can_be_cancelled_at_every_wait(machine, gateway, link):
    gateway.admit(machine)
    box = gateway.add_container()
    for step, event in [("hello", "hello"), ("data_access", "operation_start"), ("data_hello", "data_hello")]:
        gateway.set(faults={step: {"hold": True}})
        running = link("exec", box, "true")
        gateway.wait_for(event)
        running.signal(signal.SIGINT)
        running.wait(status=130)

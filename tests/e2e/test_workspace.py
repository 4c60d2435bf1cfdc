"""Enrolling with a key, and running a container."""

import json
import os
import pty
import socket
import tomllib

import pytest

from harness import processes, snapshot, wait_until, write_file
from harness.sshd import Sshd, fingerprint, generate_key


@pytest.fixture(autouse=True)
def nothing_is_left_behind(machine):
    yield
    wait_until(lambda: not processes.find("BatchMode=yes"), "ssh to end")
    assert not list(machine.temp.iterdir())


def report(machine, *args, **options):
    return json.loads(machine.run(*args, "--json", **options).stdout)


def workspace(machine):
    return tomllib.loads((machine.config_dir / "tavrin.toml").read_text()).get("workspace")


def enroll_key(machine, bootstrap, key, *options, **run_options):
    return machine.run("enroll-key", "--bootstrap", bootstrap, "--identity", key, *options, **run_options)


def test_a_relative_key_is_found_from_any_folder(machine, host):
    folder = machine.home / "O'Neil 50%x"
    host.sshd.authorize(generate_key(folder / "key"))
    printed = enroll_key(machine, host.bootstrap, "key", cwd=folder).stderr
    assert "success — pinned host key for 127.0.0.1" in printed
    assert "authenticated as `alice`" in printed
    assert report(machine, "status", cwd=machine.temp)["outcome"] == "not_present"


def test_only_the_expected_host_key_is_pinned(machine, bouncer):
    bouncer.enroll(machine)
    key = machine.home / ".ssh/id_ed25519"
    old = bouncer.bootstrap
    bouncer.sshd.stop()
    for half in bouncer.sshd.folder.glob("host_key*"):
        half.unlink()
    generate_key(bouncer.sshd.host_key)
    bouncer.sshd.start()

    def files():
        return snapshot(machine.config_dir), snapshot(machine.home / ".ssh")

    before = files()
    for arguments, text in [
        ((old, key, "--replace"), "live host fingerprint does not match bootstrap"),
        ((bouncer.bootstrap, key), "a different key is already pinned for `tavrin-bouncer`"),
        ((bouncer.bootstrap, key, "--replace", "--host-user", 'a"b'), "could not install managed ssh-config"),
        ((bouncer.bootstrap, key.parent), "is not a regular file"),
        ((bouncer.bootstrap, "absent"), "identity file absent does not exist"),
        ((old.replace("127.0.0.1", "[::1]"), key), 'invalid host "[::1]" in bootstrap'),
        ((old.replace("127.0.0.1", "127.0.0.9"), key), "keyscan of 127.0.0.9 found no ed25519 host key"),
    ]:
        assert text in enroll_key(machine, *arguments, status=1).stderr
        assert files() == before
    assert "Host key verification failed" in machine.run("status", status=1).stderr
    failed = machine.run("status", "--json", status=1)
    assert failed.stdout == "" and "error: could not open bouncer session" in failed.stderr

    assert "rotated host key" in enroll_key(machine, bouncer.bootstrap, key, "--replace").stderr
    machine.run("status")


def test_the_scan_reaches_ipv6_and_gives_up_on_a_silent_host(machine):
    key = generate_key(machine.home / "key")
    server = Sshd("[::1]")
    live = fingerprint(server.host_key)
    assert f"live:     {live}" in enroll_key(machine, "::1#fp=SHA256:AAAA", key, status=1).stderr
    with socket.create_server(("127.0.0.1", 22)):
        silent = enroll_key(machine, f"127.0.0.1#fp={live}", key, status=1)
    assert "keyscan of 127.0.0.1 timed out after 10s — host did not respond" in silent.stderr


def test_an_open_key_is_restricted_only_with_consent(machine, bouncer):
    key = bouncer.admit(machine)
    key.chmod(0o644)
    assert "Pass --fix-key-perms" in enroll_key(machine, bouncer.bootstrap, key, input="y\n", status=1).stderr
    assert key.stat().st_mode & 0o777 == 0o644
    assert "to owner-only access" in enroll_key(machine, bouncer.bootstrap, key, "--fix-key-perms").stderr
    assert key.stat().st_mode & 0o777 == machine.tightened_mode


def test_a_container_from_creation_to_destruction(machine, host):
    host.enroll(machine)
    created = report(machine, "up")
    [container] = host.containers()
    assert created == dict(container_id=container["id"], container_name=container["name"],
                           principal="alice", state="Running")
    [request] = host.started("up")
    assert request["source"] == "catalog:ubuntu-vorandel"
    assert [label["value"] for label in request["labels"]] == ["alice", "tavrin"]
    assert workspace(machine) == dict(blessed=request["workspace_id"], desired="running")

    assert "reusing running container" in machine.run("up").stderr
    assert report(machine, "down")["containers"][0]["was_running"]
    assert (host.containers()[0]["state"], workspace(machine)["desired"]) == ("exited", "stopped")
    assert machine.run("down").stdout.startswith("already stopped: ")
    assert "starting stopped container" in machine.run("up").stderr

    assert "pass --yes" in machine.run("destroy", input="y\n", status=1).stderr
    assert report(machine, "destroy", "--yes")["outcome"] == "destroyed"
    assert (host.containers(), workspace(machine)) == ([], None)
    for command in ("down", "destroy"):
        assert report(machine, command)["outcome"] == "not_present"


def test_containers_that_share_a_name_are_blessed_by_id(machine, bouncer):
    bouncer.enroll(machine)
    first, second = (bouncer.add_container(name, managed_name="twin", ours=False) for name in "ab")
    assert "will not adopt a container it did not create" in machine.run("up", status=1).stderr
    assert [each["selector"] for each in report(machine, "status")["candidates"]] == [first, second]
    machine.run("bless", "twin", status=1)
    machine.run("bless", second)
    assert report(machine, "up")["container_id"] == second
    assert "cleared active workspace" in machine.run("destroy", "--yes").stderr
    assert [each["id"] for each in bouncer.containers()] == [first]


def test_a_paused_container_is_neither_stopped_nor_started(machine, bouncer):
    bouncer.enroll(machine)
    box = bouncer.add_container(state="paused")
    stopped = machine.run("down")
    assert f"[container] {box} (box) already stopped (state Paused); skipping" in stopped.stderr
    assert stopped.stdout == f"already stopped: box ({box})\n"
    refused = machine.run("up", status=1).stderr
    assert f"labeled tavrin.principal=alice in state Paused (id {box}); a plain start" in refused
    assert not bouncer.started("stop") and not bouncer.started("start")
    assert workspace(machine) is None


@pytest.mark.only("linux")
def test_the_link_outlives_an_open_prompt(machine, bouncer):
    bouncer.enroll(machine)
    bouncer.add_container()
    bouncer.set(limits={"heartbeat_interval_ms": 1000})
    keyboard, terminal = pty.openpty()
    for answer, status, left in [(b"no\n", 1, 1), (b"YES\n", 0, 0)]:
        destroy = machine.start("destroy", input=terminal).wait_for("Continue? [y/N] ")
        if status == 0:
            bouncer.wait_for("ping", len(bouncer.events("ping")) + 4)
        os.write(keyboard, answer)
        destroy.wait(status)
        assert len(bouncer.containers()) == left


@pytest.mark.only("windows")
def test_the_pipes_of_an_msys_terminal_are_a_terminal(machine, bouncer):
    bouncer.enroll(machine)
    bouncer.add_container()
    tavrin = machine.install("tavrin")
    for answer, status, left in [("no\n", 1, 1), ("é\n", 1, 1), ("y\n", 0, 0)]:
        destroy = machine.run(tavrin, "destroy", program="tests/wine/pseudo_terminal", input=answer, status=status)
        assert "Continue? [y/N] " in destroy.stdout and "pass --yes" not in destroy.stdout
        assert len(bouncer.containers()) == left


INSTALLER = r"""
rm -f /usr/sbin/smbd /usr/lib/openssh/sftp-server
cat >/usr/bin/apt-get <<'END'
#!/bin/bash
case $* in
*sftp-server) seq -f 'out %040g' 50000 & seq -f 'err %040g' 50000 >&2; wait
              printf 'caf\351\r\n'; touch /usr/lib/openssh/sftp-server ;;
*samba) exit 100 ;;
esac
END
"""


def test_missing_servers_are_installed(machine, host):
    host.enroll(machine)
    host.set(setup=INSTALLER)
    machine.keep_logs()
    lines = machine.run("up", status=1).stderr.splitlines()
    detect, install = "command -v apt-get", "apt-get update -qq && apt-get install -y --no-install-recommends "
    sftp_server = ["/usr/lib/openssh/sftp-server", "/usr/libexec/openssh/sftp-server"]
    commands = [record["argv"][-1] for record in machine.records("exec")]
    assert [detect if command.startswith(detect) else command for command in commands] == [
        *sftp_server, detect, install + "openssh-sftp-server", sftp_server[0],
        "/usr/sbin/smbd", detect, install + "samba"]
    assert {(record["container"], record["user"], record["tty"]) for record in machine.records("exec")} == \
        {(host.containers()[0]["id"], "root", False)}
    for stream in ("out", "err"):
        assert [line for line in lines if line.startswith(stream + " ")] == \
            [f"{stream} {n:040}" for n in range(1, 50001)]
    assert "caf\ufffd" in lines
    assert "[container] installed sftp-server at /usr/lib/openssh/sftp-server" in lines
    assert "could not install samba" in lines[-1] and "exit code 100" in lines[-1]

    assert "warning: could not provision smbd" in machine.run("up").stderr


def test_what_the_host_refuses_is_a_failure(machine, host):
    host.enroll(machine)
    host.set(disabled=["up"])
    assert report(machine, "up", status=1) == dict(outcome="verb_disabled", verb="up")
    host.set(disabled=[])
    machine.run("up")

    for command, step, fault, text in [
        (["destroy", "--yes"], "destroy", dict(outcome="error"), 'bouncer `destroy` reported the outcome "error"'),
        (["down"], "stop", dict(refuse="not_ready"), "error: tavrin down failed: "),
        (["down"], "stop", dict(die=True), "transport_lost"),
        (["up"], "list", dict(die=True), "error: tavrin up failed: "),
    ]:
        host.fault(step, **fault)
        failed = machine.run(*command, status=1)
        assert text in failed.stderr and not failed.stdout
        assert workspace(machine)["blessed"]
        host.fault(step)

    machine.run("down")
    host.fault("start", outcome="error")
    assert "`docker start` of container" in machine.run("up", status=1).stderr
    assert workspace(machine)["desired"] == "stopped"


def test_bless_shows_chooses_and_clears(machine, bouncer):
    assert machine.run("bless", "--show").stdout == "no active workspace\n"
    bouncer.enroll(machine)
    box = bouncer.add_container(ours=False)
    refused = machine.run("bless", input="1\n", status=1).stderr
    assert "re-run with an explicit id (`tavrin bless <id>`), one of:\n  - box  (box, running, ubuntu:24.04)" in refused
    assert "no container matches" in machine.run("bless", box[:11], status=1).stderr
    blessed = machine.run("bless", box[:12]).stdout
    assert blessed == "blessed active workspace: box  (box, running, ubuntu:24.04)\n"
    assert workspace(machine) == dict(blessed="box", desired="running")

    bouncer.add_container("old", state="exited", ours=False)
    machine.run("bless", "old")
    assert workspace(machine) == dict(blessed="old")
    assert machine.run("bless", "--show").stdout == "old\n"
    for printed in ["cleared active workspace\n", "no active workspace to clear\n"]:
        assert machine.run("bless", "--clear").stdout == printed
    assert tomllib.loads((machine.config_dir / "tavrin.toml").read_text())["auth_mode"] == "key"
    assert report(machine, "status")["outcome"] == "needs_bless"


@pytest.mark.only("linux")
def test_bless_asks_on_a_terminal(machine, bouncer):
    bouncer.enroll(machine)
    for name in "ab":
        bouncer.add_container(name)
    keyboard, terminal = pty.openpty()
    for answer, status in [(b" +2 \n", 0), (b"3\n", 1)]:
        bless = machine.start("bless", input=terminal).wait_for("Selection [1-2]: ")
        os.write(keyboard, answer)
        bless.wait(status)
    assert "choose one to bless:\n  1) a  (a, running, ubuntu:24.04)\n  2) b" in bless.stderr
    assert "error: invalid selection" in bless.stderr
    assert workspace(machine)["blessed"] == "b"

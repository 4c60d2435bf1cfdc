"""`tavrin share` between Samba's client and Samba's server."""

import json
import os
import re
import resource
import signal
import socket
import subprocess
import time

import pytest
from impacket.smb3structs import SMB2_DIALECT_21, SMB2_DIALECT_30, SMB2_DIALECT_311
from impacket.smbconnection import SMBConnection

from harness import ROOT, SCRATCH, is_listening, processes, smb_sessions, wait_until, write_file
from harness.processes import KEEP_OPEN
from harness.bouncer import Bouncer
from harness.share import PASSWORD, PORT, READY, smbclient, start_smbclient

RECONNECTED = f"{READY}\n[share] reconnected; serving again on 127.0.0.1:{PORT}\n"


def prepare(machine, host):
    machine.keep_logs()
    host.enroll(machine)
    host.add_container()


def start_share(machine, *options, **how):
    return machine.start("share", "--password", PASSWORD, *options, **how)


def host_has(host, folder):
    return host.run_inside(f"test -d /home/dev/{folder}", status=None).status == 0


def kill(pids):
    for pid in pids:
        os.kill(pid, signal.SIGKILL)


def test_it_carries_files_for_several_clients_and_keeps_its_password(machine, host):
    prepare(machine, host)
    share = machine.start("share").wait_for("In PowerShell")
    password = re.match(r"\[share\] using password: ([A-Za-z0-9]{16})\n", share.stderr)[1]
    assert (f"{READY}\n[share] listening on 127.0.0.1:{PORT}; serving /home/dev from container "
            f"{host.containers()[0]['id']} (box). Ctrl+C to stop.\n\nIn PowerShell: New-SmbMapping "
            r"-LocalPath Z: -RemotePath \\127.0.0.1\tavrin-59 -TcpPort 1445 -UserName dev "
            f"-Password '{password}'\n(Windows 11 24H2 or later: only from there can a drive be "
            "mapped to another port.)\n\n") in share.stderr

    sizes = {"large": 50_000_000, "small": 1, "medium": 3_000_000}
    sent = {name: write_file(SCRATCH / name, os.urandom(size)) for name, size in sizes.items()}
    clients = [start_smbclient("-c", f"put {file} {name}; get {name} {file}.back", password=password)
               for name, file in sent.items()]
    for client, file in zip(clients, sent.values()):
        client.wait()
        assert file.with_suffix(".back").read_bytes() == file.read_bytes()
    assert host.run_inside("stat -c '%U %s' /home/dev/large").stdout == "dev 50000000\n"
    assert "NT_STATUS_LOGON_FAILURE" in smbclient("ls", status=1).stdout
    # As Windows 11 24H2 does by default.
    signed = start_smbclient("--client-protection=sign", "-c", "ls", password=password).wait()
    assert "large" in signed.stdout

    assert len(host.events("data_hello")) == int(host.gateway)
    wait_until(lambda: host.open_operations() == 1, "all but smbd to end")
    assert password not in json.dumps(host.events("operation_start"))
    assert machine.records("exec") and password not in machine.log_text()


def test_a_client_that_half_closes_still_gets_its_answer(machine, host):
    prepare(machine, host)
    start_share(machine).wait_for(READY)
    header = b"\xfeSMB\x40\0" + bytes(8) + b"\1\0" + bytes(48)
    negotiate = header + b"\x24\0\1\0\1\0" + bytes(30) + b"\x10\2"
    with socket.create_connection(("127.0.0.1", PORT)) as client:
        client.sendall(len(negotiate).to_bytes(4, "big") + negotiate)
        client.shutdown(socket.SHUT_WR)
        assert client.makefile("rb").read()[4:8] == b"\xfeSMB"


def test_it_rebuilds_until_the_container_is_stopped(machine, host):
    prepare(machine, host)
    share = start_share(machine).wait_for(READY)

    # smbd comes back on the link that has survived it.
    links = len(host.events("hello"))
    host.run_inside("kill -KILL $(cat /tmp/smbd.pid)")
    share.wait_for(RECONNECTED)
    assert "[share] the smbd channel ended: Ok(RemoteExitCode(137)); rebuilding" in share.stderr
    assert "[share] rebuild " not in share.stderr and len(host.events("hello")) == links
    assert [record["phase"] for record in machine.records("smbd_exit")] == ["serving"]
    smbclient("mkdir kept")

    # A client that comes during the outage waits in the queue.
    host.fault("hello", die=True)
    kill(host.pids("link"))
    share.wait_for("[share] rebuild attempt 2 failed: ")
    waiting = start_smbclient("-c", "ls")
    host.fault("hello")
    share.wait_for(RECONNECTED, 2)
    assert "kept" in waiting.wait().stdout

    machine.run("down")
    share.wait(1)
    assert share.stderr.endswith(
        "error: container box is not running (state: exited) — run `tavrin up` to start it\n")
    assert PASSWORD not in share.stderr + machine.log_text()


def test_an_enrollment_removed_during_an_outage_ends_the_share(machine, bouncer):
    prepare(machine, bouncer)
    share = start_share(machine).wait_for(READY)
    (machine.config_dir / "tavrin.toml").unlink()
    kill(bouncer.pids("link"))
    assert share.wait(1).stderr.endswith(
        "error: could not read the session config: not enrolled — run `tavrin enroll-cert` or "
        "`tavrin enroll-key` first\n")
    assert "[share] rebuild attempt" not in share.stderr


def test_an_outage_may_outlast_the_bearer_that_was_handed_down(machine, organisation):
    host = Bouncer(gateway=True, **organisation.authority.sshd_options())
    host.admit(machine)
    host.add_container()
    organisation.sign_in()
    # Less than 30 seconds before its end, a bearer is no longer used for a new link.
    stale_at = time.time() + 8
    handoff = {"access_token": "handed-down-bearer", "expires_at_ms": int(stale_at + 30) * 1000}
    share = start_share(machine, env={"TAVRIN_INHERIT_BEARER": "1"}, input=json.dumps(handoff) + "\n")
    share.wait_for(READY)

    host.sshd.stop()
    kill(host.pids("link"))
    share.wait_for("[share] rebuild attempt 1 failed: ")
    host.set(bearer_check="! grep -q handed-down")
    wait_until(lambda: time.time() > stale_at, "the bearer to go stale")
    host.sshd.start()
    share.wait_for(RECONNECTED)
    smbclient("ls")
    assert host.bearers()[-1] in organisation.provider.issued("access_token")


def test_a_second_share_adopts_the_daemon_and_sets_its_own_password(machine, host):
    prepare(machine, host)
    start_share(machine).wait_for(READY)
    refused = start_share(machine).wait(1)
    assert f"error: could not bind 127.0.0.1:{PORT}: " in refused.stderr
    assert "serving as" not in refused.stderr

    bridges = set(host.pids("data-bridge"))
    second = machine.start("share", "--port", "1446", "--password", "Another1", "--user", "dev")
    second.wait_for("[share] adopting the smbd already serving in this workspace\n[share] ready")
    smbclient("ls", port=1446, password="Another1")
    assert sum(command["argv"][0] == "smbd" for command in host.started("exec")) == 1

    if host.gateway:
        # A client for whom no data session opens fails alone.
        [own] = set(host.pids("data-bridge")) - bridges
        host.fault("data_hello", refuse="not_ready")
        kill([own])
        failed = re.compile(r"^\[share\] connection from 127\.0\.0\.1:\d+ failed: the workspace is "
                            "still changing state", re.M)
        wait_until(lambda: smbclient("ls", port=1446, password="Another1", status=None)
                   and failed.search(second.stderr), "a client to fail")
        host.fault("data_hello")
        smbclient("ls", port=1446, password="Another1")
        smbclient("ls", password="Another1")


def test_a_container_that_cannot_serve_gives_its_reason(machine, host):
    prepare(machine, host)
    host.add_container("unused", state="exited", ours=False)
    machine.run("bless", "box")

    def failure(*options, **how):
        share = start_share(machine, *options, **how).wait(1)
        assert "[share] ready" not in share.stderr and not is_listening(PORT)
        return share.stderr

    preparing = "error: could not prepare smbd state in container: "
    assert preparing + "could not seed the SMB password" in failure("--user", "nobody.here")

    host.run_inside("mount -o bind,ro /etc/samba /etc/samba")
    assert failure().endswith(preparing + "smbd setup script exited 1\n")
    host.run_inside("umount /etc/samba")

    stuck = host.start_inside("cp /bin/sleep /tmp/smbd; echo $$ >/tmp/smbd.pid; echo up; exec /tmp/smbd 600")
    stuck.wait_for("up")
    assert preparing + "an smbd is already running in this workspace but is not serving yet" in failure()

    host.run_inside("rm /tmp/smbd.pid; cat >/usr/sbin/smbd",
                    input="#!/bin/sh\nseq -f '%019g\r\n ' 1000\nexit 3\n")
    echoed = failure(env={"TAVRIN_LOG_SMBD_OUTPUT": ""})
    assert "\n[smbd] 0000000000000000001\r\n " in echoed and echoed.endswith(
        "[smbd] persistent daemon exited during startup: Ok(RemoteExitCode(3))\n"
        "error: persistent smbd channel ended unexpectedly: Ok(RemoteExitCode(3))\n")
    [report] = machine.records("smbd_exit")
    assert report.items() >= {"phase": "startup", "kept_bytes": 16384, "dropped_bytes": 23000 - 16384,
                              "kept_lines": 500, "dropped_lines": 213}.items()
    last = machine.records("smbd_output")[-1]
    assert (last["index"], last["line"]) == (499, f"{1000:019}")

    host.run_inside("sed -i 's|:/home/dev:|:/home/d v:|' /etc/passwd")
    assert preparing + 'container home "/home/d v" must contain ASCII letters' in failure()


def test_options_that_are_unsafe_in_the_container_are_refused(machine):
    for options, error in [
            (["--password", "Seven77", "--user", ""], "--password: must be at least 8 characters"),
            (["--password", "éééé"], "--password: must contain ASCII letters and digits only"),
            (["--user", "a'b"], "--user: must contain ASCII letters, digits, '_', '-' or '.' only"),
            (["--user=-a"], "--user: must not start with '-'"),
            (["--user", "a" * 65], "--user: must be at most 64 characters")]:
        [line] = machine.run("share", *options, status=1).stderr.splitlines()
        assert line.startswith(f"error: invalid {error}")


def test_a_listener_that_breaks_ends_the_share(machine, bouncer):
    prepare(machine, bouncer)
    share = start_share(machine).wait_for(READY)
    # A listening socket destroyed from outside fails every accept after it.
    processes.run(["ss", "-K", "state", "listening", "src", f"127.0.0.1:{PORT}"])
    wait_until(lambda: share.status is not None, "the share to end")
    stopped = share.wait(1).stderr
    assert "\nerror: accept failed: " in stopped
    assert "trying again" not in stopped


# The loss is seen in the relay and the serving loop, which are the same on both targets.
@pytest.mark.only("linux")
def test_a_share_that_adopted_the_daemon_serves_again_once_it_has_ended(machine, host):
    prepare(machine, host)
    first = start_share(machine).wait_for(READY)
    second = machine.start("share", "--port", "1446", "--password", "Another1", "--user", "dev")
    second.wait_for("[share] adopting the smbd already serving in this workspace\n[share] ready")
    first.signal(signal.SIGKILL)
    first.wait(None)
    wait_until(lambda: smbclient("ls", port=1446, password="Another1", status=None).status == 0,
               "the share to serve again")
    assert "[share] the adopted smbd no longer takes connections; rebuilding" in second.stderr


def is_closed(connection):
    try:
        return connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b""
    except BlockingIOError:
        return False
    except ConnectionError:
        return True


def test_connections_that_send_nothing_keep_no_client_out(machine, host):
    prepare(machine, host)
    share = start_share(machine).wait_for(READY)

    # Neither those that end without a word nor those that a program holds open and sends nothing
    # on reach smbd. Of the latter 64 wait, and each newer one closes the oldest, until the last.
    for _ in range(50):
        socket.create_connection(("127.0.0.1", PORT)).close()
    idle = [socket.create_connection(("127.0.0.1", PORT)) for _ in range(140)]
    assert all(connection.recv(1) == b"" for connection in idle[:76])
    assert "kept" not in smbclient("ls").stdout
    assert len(host.started("tcpip")) == 1
    assert all(connection.recv(1) == b"" for connection in idle[76:])
    for connection in idle:
        connection.close()

    # Clients that speak once and then hold are carried, up to a bound, and then make room: one
    # that comes next waits until a served one that has not signed in has been carried for the
    # grace, and takes the place of the idlest of those.
    speaking = [socket.create_connection(("127.0.0.1", PORT)) for _ in range(40)]
    for connection in speaking:
        connection.sendall(b"\0")
    wait_until(lambda: share.stderr.count("accepted SMB connection") == 33, "32 clients to be served")
    assert "held" in smbclient("mkdir held; ls").stdout
    wait_until(lambda: sum(map(is_closed, speaking)) >= 9, "those that held longest to be closed")
    for connection in speaking:
        connection.close()

    said = [line for line in share.stderr.split("Ctrl+C to stop.\n", 1)[1].splitlines()
            if line and "accepted SMB connection" not in line]
    assert said == ["[share] 64 connections have sent nothing yet; closing the oldest to make room",
                    "[share] closing connections that send nothing within 10 seconds",
                    "[share] 32 clients are being served; closing the longest idle that has not "
                    "signed in to make room"]


def sign_in(port=PORT, user="dev", password=PASSWORD, dialect=None):
    """A client that signs in and, as Windows does, sends nothing until it is asked to."""
    client = SMBConnection("127.0.0.1", "127.0.0.1", sess_port=port, preferredDialect=dialect)
    client.login(user, password)
    return client


def is_client_closed(client):
    """Of an impacket client, whose socket waits for as long as its time-out on a read."""
    own = client.getSMBServer()._NetBIOSSession.get_socket()
    with socket.fromfd(own.fileno(), own.family, own.type) as connection:
        return is_closed(connection)


class FileHolder:
    """A client signed in with a file open, as a mapped drive holds one, and quiet."""

    def __init__(self):
        self.client = sign_in()
        self.tree = self.client.connectTree("tavrin-59")
        self.file = self.client.createFile(self.tree, "open.txt")
        self.client.writeFile(self.tree, self.file, b"first ")

    def finish(self, host):
        """Writes through the same handle, so fails if the connection was closed."""
        self.client.writeFile(self.tree, self.file, b"second", offset=6)
        self.client.closeFile(self.tree, self.file)
        assert host.run_inside("cat /home/dev/open.txt").stdout == "first second"


def test_a_signed_in_client_keeps_its_place_and_its_open_file(machine, host):
    prepare(machine, host)
    share = start_share(machine).wait_for(READY)
    drive = FileHolder()
    # It stays quiet for longer than the grace, as a silent connection beside it shows.
    silent = socket.create_connection(("127.0.0.1", PORT))
    share.wait_for("[share] closing connections that send nothing within 10 seconds")
    wait_until(lambda: is_closed(silent), "the silent one to be closed")
    silent.close()

    strangers = [socket.create_connection(("127.0.0.1", PORT)) for _ in range(40)]
    for connection in strangers:
        connection.sendall(b"\0")
    wait_until(lambda: share.stderr.count("accepted SMB connection") >= 32, "31 strangers to be served")
    # One more that speaks and hangs up while it waits for a place takes none.
    gone = socket.create_connection(("127.0.0.1", PORT))
    gone_from = "127.0.0.1:%d" % gone.getsockname()[1]
    gone.sendall(b"\0")
    gone.close()
    wait_until(lambda: share.stderr.count("accepted SMB connection") >= 41
               and sum(map(is_closed, strangers)) >= 9,
               "the 9 that wait to take the places of strangers")

    drive.finish(host)
    assert "open.txt" in smbclient("ls").stdout
    assert f"accepted SMB connection from {gone_from}\n" not in share.stderr
    assert share.stderr.count("accepted SMB connection") == 42
    assert sum(map(is_closed, strangers)) == 10
    assert "refusing more" not in share.stderr
    for connection in strangers:
        connection.close()


def test_anonymous_sessions_make_room_for_the_user_within_the_grace(machine, host):
    prepare(machine, host)
    share = start_share(machine).wait_for(READY)
    drive = FileHolder()

    # smbd grants any local program a session with no password, as it grants the user's, and such
    # a one may then hold its place. The last of these waits for the first to have been carried
    # for the grace, and the user's own client takes the place of the next.
    anonymous = [sign_in(user="", password="", dialect=dialect)
                 for dialect in [SMB2_DIALECT_21, SMB2_DIALECT_311] * 16]
    assert "kept" in smbclient("mkdir kept; ls").stdout
    wait_until(lambda: sum(map(is_client_closed, anonymous)) >= 2, "two to be closed")
    assert [is_client_closed(client) for client in anonymous] == [True, True] + [False] * 30

    drive.finish(host)
    assert "refusing more" not in share.stderr
    assert share.stderr.count("[share] 32 clients are being served; closing the longest idle that "
                              "has not signed in to make room") == 1


@pytest.mark.parametrize("stranger", [smb_sessions.signed_in_again,
                                      smb_sessions.logged_off_under_another_id],
                         ids=["signed_in_again", "after_a_forged_logoff"])
def test_anonymous_sessions_signed_in_again_make_room_for_the_user_within_the_grace(machine, host,
                                                                                     stranger):
    prepare(machine, host)
    share = start_share(machine).wait_for(READY)
    drive = FileHolder()

    # Any program can sign on an anonymous session, whose key NTLM derives from zeros, and smbd
    # signs its answer to a login again so signed: it is still nobody's, and may be closed, even
    # when a logoff of another session came back under its id before. The last of them waits for
    # the first to have been carried for the grace, and the user's own client takes the place of
    # the next.
    strangers = [stranger(PORT, dialect)[0].socket for dialect in ["2.1", "3.1.1"] * 16]
    assert "kept" in smbclient("mkdir kept; ls").stdout
    wait_until(lambda: sum(map(is_closed, strangers)) >= 2, "two to be closed")
    assert [is_closed(stranger) for stranger in strangers] == [True, True] + [False] * 30

    drive.finish(host)
    assert "refusing more" not in share.stderr
    for stranger in strangers:
        stranger.close()


def test_a_client_that_logs_off_can_be_closed_to_make_room(machine, host):
    prepare(machine, host)
    share = start_share(machine).wait_for(READY)
    # Its logoff can be read only if it is not sealed, as it is not under 2.1, or by our own client,
    # which sends it as the related part of a compound.
    gone = sign_in(dialect=SMB2_DIALECT_21)
    gone.logoff()
    gone_related = smb_sessions.logged_off_as_a_related_part(PORT, "dev", PASSWORD)
    # The user's own clients on every dialect, signing or sealing as they may, hold their places.
    held = {protection: start_smbclient(*options, input=KEEP_OPEN) for protection, options in
            [("offered", []), ("required", ["--client-protection=sign"]),
             ("sealed", ["--client-protection=encrypt"])]}
    for protection, client in held.items():
        client.stdin.write(f"mkdir {protection}\n".encode())
        wait_until(lambda: host_has(host, protection), f"the client that signs as {protection}")
    others = [sign_in(dialect=dialect)
              for dialect in [SMB2_DIALECT_21, SMB2_DIALECT_30, SMB2_DIALECT_311] * 9]
    # Two that stay take their places, and of the rest none may be closed for a newcomer.
    others += [sign_in(), sign_in()]
    assert is_client_closed(gone) and is_closed(gone_related.socket)
    gone_related.close()
    smbclient("ls", status=1)
    # Printed before the refusal, but read from the share's output on a thread of its own.
    share.wait_for("refusing more")
    assert not any(map(is_client_closed, others))
    for protection, client in held.items():
        client.stdin.write(f"rmdir {protection}\n".encode())
        wait_until(lambda: not host_has(host, protection), f"the client that signs as {protection}")
        client.stdin.close()
        client.wait()


def test_a_burst_of_first_clients_opens_one_data_session(machine, gateway):
    prepare(machine, gateway)
    start_share(machine).wait_for(READY)
    bridges = set(gateway.pids("data-bridge"))
    # A share that adopted smbd serves on when its data session is lost, and opens another.
    second = machine.start("share", "--port", "1446", "--password", "Another1", "--user", "dev")
    second.wait_for("[share] adopting the smbd already serving in this workspace\n[share] ready")
    [own] = set(gateway.pids("data-bridge")) - bridges
    gateway.fault("data_hello", refuse="not_ready")
    kill([own])
    wait_until(lambda: smbclient("ls", port=1446, password="Another1", status=None).status != 0
               and "failed: the workspace is still changing state" in second.stderr,
               "the data session to be seen lost")
    gateway.fault("data_hello")

    opened, streams = len(gateway.started("data_access")), len(gateway.started("tcpip"))
    burst = [socket.create_connection(("127.0.0.1", 1446)) for _ in range(20)]
    for connection in burst:
        connection.sendall(b"\0")
    wait_until(lambda: len(gateway.started("tcpip")) == streams + 20, "every client to reach smbd")
    assert len(gateway.started("data_access")) == opened + 1
    for connection in burst:
        connection.close()


# The listener and the relays are the same on both targets; under Wine the sockets are accepted by
# its server, whose descriptors this process's limit does not bound.
@pytest.mark.only("linux")
def test_a_crowd_of_idle_connections_stops_nothing(machine, bouncer):
    prepare(machine, bouncer)
    # The sanitizers check a dynamic type through a pipe, and so fail when no descriptor is left.
    suppressions = ROOT / "tests/harness/without_descriptors.txt"
    options = {"UBSAN_OPTIONS": f"{machine.env['UBSAN_OPTIONS']}:suppressions={suppressions}"}
    share = start_share(machine, env=options).wait_for(READY)
    working = start_smbclient(input=KEEP_OPEN)
    working.stdin.write(b"mkdir before\n")
    wait_until(lambda: host_has(bouncer, "before"), "a client to get in")

    # At most 64 connections wait for their first word, each newer one closing the oldest; so the
    # share runs out of descriptors only below the usual limit.
    subprocess.run(["prlimit", f"--pid={share.pid}", "--nofile=64:64"], check=True)
    resource.setrlimit(resource.RLIMIT_NOFILE, (4096, 4096))
    crowd = []
    try:
        for _ in range(1100):
            crowd.append(socket.create_connection(("127.0.0.1", PORT)))
        share.wait_for("[share] accept failed: Too many open files (os error 24); trying again")
        working.stdin.write(b"mkdir during\n")
        wait_until(lambda: host_has(bouncer, "during"), "a client to keep working")
        assert share.status is None and share.stderr.count("[share] accept failed") == 1
    finally:
        for connection in crowd:
            connection.close()
    wait_until(lambda: smbclient("mkdir after", status=None).status == 0, "a new client to get in")
    working.stdin.close()
    working.wait()

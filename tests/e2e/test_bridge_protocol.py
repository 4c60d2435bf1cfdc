"""Who the bridge admits, and what it makes of messages that stock ssh does not send."""

import contextlib
import os
import signal
import socket
import struct
import subprocess
import time
from pathlib import Path

import paramiko
import pytest
from paramiko import common

from harness import SCRATCH, wait_until
from harness.bridge import PORT, Bridge
from harness.sshd import generate_key
from harness.strangers import (IGNORED, KEY_IS_ACCEPTABLE, KEY_TYPE, SERVICES, SMALL_SERVICES,
                               UNKNOWN, Client, Deaf, DeafDuringTheExchange, Stranger, encode)

ECHO_PORT = 7201

ECHO = f"""
import socket
listener = socket.create_server(("127.0.0.1", {ECHO_PORT}))
print("serving", flush=True)
connection, _ = listener.accept()
while data := connection.recv(65536):
    connection.sendall(data)
"""


def read_to_end(connection):
    with connection.makefile("rb") as stream:
        return stream.read()


def load_key(path):
    return paramiko.Ed25519Key(filename=str(path))


@pytest.fixture
def key(bridge):
    return load_key(bridge.keys / "client_ed25519")


@pytest.fixture
def other_key():
    return load_key(generate_key(SCRATCH / "other"))


@pytest.fixture
def client(key):
    with Client() as client:
        client.auth_publickey("anybody", key)
        yield client


def test_ten_refusals_take_their_time_and_delay_nobody_else(bridge, key, other_key):
    with Stranger() as stranger:
        # Only a "none" that opens the conversation is answered at once, and a query is no refusal.
        stranger.attempt("publickey", False, KEY_TYPE, other_key.asbytes())
        assert stranger.answers.get() == KEY_IS_ACCEPTABLE
        for attempt in (lambda: stranger.attempt("none"),
                        lambda: stranger.attempt_key(other_key, other_key),
                        # A signature that does not verify, and keys that cannot be read.
                        lambda: stranger.attempt_key(key, other_key),
                        lambda: stranger.attempt("publickey", False, "ssh-dss", encode("ssh-dss", 1, 2, 3, 4)),
                        lambda: stranger.attempt("publickey", True, "x@example.com", encode("x@example.com"), b""),
                        lambda: stranger.attempt("password", False, "guess")):
            start = time.monotonic()
            attempt()
            assert stranger.answers.get() == common.MSG_USERAUTH_FAILURE
            assert time.monotonic() - start >= 2

        for _ in range(4):
            stranger.attempt("password", False, "guess")
        stranger.attempt_key(key, key)
        bridge.ssh("true")
        assert stranger.answers.qsize() < 4
        wait_until(lambda: not stranger.is_active(), "the connection to be closed")
        assert set(stranger.answers.queue) == {common.MSG_USERAUTH_FAILURE}
        assert time.monotonic() - start >= 10


def test_knowing_the_public_key_admits_nobody(bridge, key, other_key):
    def query(stranger):
        stranger.attempt("publickey", False, KEY_TYPE, key.asbytes())
        assert stranger.answers.get() == KEY_IS_ACCEPTABLE

    for trick in (query, lambda stranger: stranger.attempt_key(key, signer=other_key)):
        with Stranger() as stranger:
            trick(stranger)
            with pytest.raises((paramiko.SSHException, EOFError, ConnectionError)):
                stranger.open_session(timeout=10)
            assert common.MSG_USERAUTH_SUCCESS not in stranger.answers.queue

    with Stranger() as owner:
        owner.attempt_key(key, signer=key)
        assert owner.answers.get() == common.MSG_USERAUTH_SUCCESS


def test_a_key_that_cannot_be_read_is_refused_and_the_next_one_logs_in(bridge):
    # OpenSSH asks whether the old key would do before it signs with it; paramiko signs at once with
    # a key that is too small.
    old, small = generate_key(SCRATCH / "old", "dsa"), SCRATCH / "small"
    paramiko.RSAKey.generate(768).write_private_key_file(str(small))
    # A refusal takes its 2 seconds, where an unanswered attempt would wait for the 2 minutes.
    start = time.monotonic()
    bridge.ssh("true", options=("-i", old, "-o", "PubkeyAcceptedAlgorithms=+ssh-dss"))
    assert time.monotonic() - start < 15
    start = time.monotonic()
    with paramiko.SSHClient() as client:
        client.set_missing_host_key_policy(paramiko.AutoAddPolicy())
        keys = [str(small), str(bridge.keys / "client_ed25519")]
        client.connect("127.0.0.1", PORT, username="dev", key_filename=keys, look_for_keys=False,
                       allow_agent=False, auth_timeout=60)
        assert client.exec_command("true")[1].channel.recv_exit_status() == 0
    assert time.monotonic() - start < 15


def test_a_connection_that_does_not_exchange_keys_soon_is_closed(bridge):
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", PORT)) as silent, \
            socket.create_connection(("127.0.0.1", PORT)) as named:
        named.sendall(b"SSH-2.0-slow\r\n")
        for connection in (silent, named):
            # The bridge's identification and offer come at once, and its close after them.
            connection.settimeout(60)
            assert read_to_end(connection).startswith(b"SSH-2.0-OpenSSH_compatible libssh_")
    assert time.monotonic() - start >= 10
    bridge.process.wait_for("[ssh-proxy] session error: no key exchange within 10 seconds", count=2)


def test_a_flood_of_tiny_packets_crashes_nothing(bridge):
    ignored = struct.pack("!IBB10x", 12, 6, common.MSG_IGNORE)
    with socket.create_connection(("127.0.0.1", PORT)) as flood, contextlib.suppress(ConnectionError):
        flood.sendall(b"SSH-2.0-flood\r\n" + ignored * 200_000)
        flood.shutdown(socket.SHUT_WR)
        while flood.recv(4096):
            pass
    bridge.ssh("true")


def test_every_request_that_wants_an_answer_gets_one_in_order(bridge, client):
    yes, no = common.MSG_CHANNEL_SUCCESS, common.MSG_CHANNEL_FAILURE
    requests = [
        (no, "env", "LANG", "fr"),
        (no, "x11-req", False, "MIT-MAGIC-COOKIE-1", "00", 0),
        (no, "auth-agent-req@openssh.com"),
        (no, "break", 500),
        (no, "subsystem", "SFTP"),
        (no, "exec", b"echo \xff"),
        (yes, "pty-req", "xterm", 70_000, 100_000, 0, 0, ""),
        # It wants no answer, and the terminal starts at its size.
        (None, "window-change", 70_000, 40, 0, 0),
        (yes, "exec", "stty size; read line"),
        (no, "shell"),
    ]
    channel = client.open_session()
    client.watch(yes, no)
    for answer, name, *fields in requests:
        client.send(common.MSG_CHANNEL_REQUEST, channel.remote_chanid, name, answer is not None, *fields)
    answers = [answer for answer, *_ in requests if answer is not None]
    assert [client.answers.get(timeout=60) for _ in answers] == answers
    assert channel.makefile().readline() == "40 65535\r\n"

    # A signal that has no name in the protocol is ignored, as sshd does.
    for name in ("WINCH", "KILL"):
        client.send(common.MSG_CHANNEL_REQUEST, channel.remote_chanid, "signal", False, name)
    assert channel.recv_exit_status() == 137
    assert [signal.get("signal") for signal in bridge.host.events("signal")] == [9]


def test_a_forward_goes_on_past_requests_that_it_does_not_know(bridge, client):
    bridge.host.start_inside("exec python3 -", input=ECHO).wait_for("serving")
    channel = client.open_channel("direct-tcpip", ("127.0.0.1", ECHO_PORT), ("127.0.0.1", 1))
    channel.settimeout(60)
    client.watch(common.MSG_CHANNEL_FAILURE)
    for want_reply in (False, True):
        client.send(common.MSG_CHANNEL_REQUEST, channel.remote_chanid, "unknown@example.com", want_reply)
        channel.sendall(b"x")
        assert channel.recv(1) == b"x"
    assert client.answers.get(timeout=60) == common.MSG_CHANNEL_FAILURE
    channel.shutdown_write()
    assert channel.recv(1) == b""


def test_only_sessions_and_plain_forwards_are_opened(bridge, client):
    targets = [("localhost", 9), ("127.0.0.1", 9), ("::1", 9)]
    for target in targets:
        # Nothing listens there, so the channel may close before paramiko has seen it open.
        with contextlib.suppress(paramiko.SSHException):
            client.open_channel("direct-tcpip", target, ("127.0.0.1", 1)).close()
    forwards = wait_until(lambda: len(bridge.host.started("tcpip")) >= 3 and bridge.host.started("tcpip"),
                          "the forwards at the host")
    assert [(forward["host"], forward["port"]) for forward in forwards] == targets
    for target in [("", 80), ("[::1]", 80), ("a b", 80), ("a/b", 80), ("localhost", 0), ("localhost", 65536)]:
        with pytest.raises(paramiko.ChannelException):
            client.open_channel("direct-tcpip", target, ("127.0.0.1", 1))
    with pytest.raises(paramiko.ChannelException):
        client.open_x11_channel(("127.0.0.1", 1))
    with pytest.raises(paramiko.SSHException, match="denied"):
        client.request_port_forward("127.0.0.1", 8080)
    assert client.global_request("keepalive@openssh.com") is None
    assert client.is_active()


def test_a_connection_holds_a_bounded_number_of_channels(client):
    def opens():
        with contextlib.suppress(paramiko.ChannelException):
            return client.open_session()

    channels = [client.open_session() for _ in range(256)]
    assert not opens()
    channels.pop().close()
    wait_until(opens, "a channel to be free")
    assert client.is_active()


def test_closing_a_channel_ends_its_command(bridge, client):
    for command in ("echo; cat", "yes"):
        with client.open_session() as channel:
            channel.exec_command(command)
            channel.recv(1)
    wait_until(lambda: bridge.host.open_operations() == 0, "both commands to end")
    assert client.is_active()


def test_input_held_for_a_command_that_never_takes_it_closes_the_channel(machine, bouncer):
    # A mute host returns no credit for the command's input, nor pongs. Its heartbeat is slow
    # enough that the link is not given up for lost meanwhile, which would bring an exit status.
    bouncer.set(limits={"max_control_frame": 1 << 20, "heartbeat_interval_ms": 120_000})
    bridge = Bridge(machine, bouncer).start()
    with Client() as client:
        client.auth_publickey("anybody", load_key(bridge.keys / "client_ed25519"))
        bouncer.set(mute=True)
        with client.open_session() as channel:
            channel.settimeout(45)
            channel.sendall(b"x" * (300 << 10))
            start = time.monotonic()
            client.send(common.MSG_CHANNEL_REQUEST, channel.remote_chanid, "exec", False, "cat")
            assert channel.recv(1) == b""
            assert time.monotonic() - start >= 30
            # The close comes with no exit status: paramiko keeps -1 for none.
            wait_until(lambda: channel.closed, "the channel's close")
            assert channel.exit_status == -1
        assert "[ssh-proxy]" not in bridge.process.stderr
        assert client.is_active()


def test_input_past_the_window_is_dropped_and_the_channel_goes_on(bridge, client):
    # Below the window that libssh opens a channel with.
    size, packet = 8 << 20, 16 << 10
    channel = client.open_session()
    channel.exec_command("while [ ! -e /tmp/go ]; do sleep 0.1; done; wc -c")
    # Sent as a client that heeds no window would: far more than the bridge and the link can hold.
    for _ in range(size // packet):
        client.send(common.MSG_CHANNEL_DATA, channel.remote_chanid, b"x" * packet)
    client.send(common.MSG_CHANNEL_EOF, channel.remote_chanid)
    with client.open_session() as other:
        other.exec_command("touch /tmp/go")
        assert other.recv_exit_status() == 0
    taken = int(channel.makefile("rb").read())
    assert 256 << 10 <= taken < size and channel.recv_exit_status() == 0
    assert "[ssh-proxy]" not in bridge.process.stderr


def test_requests_that_wait_for_their_command_are_bounded(bridge, key):
    bridge.host.fault("hello", die=True)
    for pid in bridge.host.pids("link"):
        os.kill(pid, signal.SIGKILL)
    bridge.process.wait_for("[bridge] link down")
    with Client() as client:
        client.auth_publickey("anybody", key)
        resized, flooded = client.open_session(), client.open_session()
        for channel in (resized, flooded):
            channel.get_pty(width=80, height=24)
            client.send(common.MSG_CHANNEL_REQUEST, channel.remote_chanid, "exec", False, "true")
        # Of the sizes of a window that is dragged during a relink, only the last waits.
        for columns in range(2000, 4000):
            client.send(common.MSG_CHANNEL_REQUEST, resized.remote_chanid, "window-change", False, columns, 24, 0, 0)
        # What waits is measured, and a channel that holds too much ends alone.
        for _ in range(40):
            client.send(common.MSG_CHANNEL_REQUEST, flooded.remote_chanid, "env", False, "LANG", "x" * 32_000)
        wait_until(lambda: flooded.closed, "the flooded channel to be closed")
        bridge.process.wait_for("[ssh-proxy] channel error: the client queued more requests than it may")
        bridge.host.fault("hello")
        assert resized.recv_exit_status() == 0
        assert client.is_active()
    resizes = bridge.host.events("pty_resize")
    assert [(resize["cols"], resize["rows"]) for resize in resizes] == [(3999, 24)]
    # The connection did not end for the overrun; how it ends as the client closes is another matter.
    assert "session error: the client queued" not in bridge.process.stderr
    wait_until(lambda: bridge.host.open_operations() == 0, "the commands to end")


def test_a_request_that_comes_with_a_key_exchange_is_refused_and_cuts_nothing(client):
    size = 64 << 20
    channel = client.open_session()
    channel.exec_command(f"head -c {size} /dev/zero")
    received = len(channel.recv(1 << 16))
    client.watch(common.MSG_CHANNEL_FAILURE)
    # In one write, so that the bridge reads the request and the exchange's start together.
    held, write_all = [], client.packetizer.write_all
    client.packetizer.write_all = held.append
    client.send(common.MSG_CHANNEL_REQUEST, channel.remote_chanid, "simple@putty.projects.tartarus.org", True)
    client._send_kex_init()
    client.packetizer.write_all = write_all
    write_all(b"".join(held))
    while data := channel.recv(1 << 20):
        received += len(data)
    assert (received, channel.recv_exit_status()) == (size, 0)
    assert client.answers.get(timeout=10) == common.MSG_CHANNEL_FAILURE


def processor_time(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rpartition(")")[2].split()
    return int(fields[11]) + int(fields[12])


def kernel_queues(condition):
    """By their addresses, local and peer, what the kernel holds of each connection that
    `condition` picks: the bytes that came and are unread, and those that the peer has yet to take."""
    listed = subprocess.run(["ss", "-tnH", "state", "established", condition], check=True,
                            capture_output=True, text=True).stdout
    return {(fields[2], fields[3]): (int(fields[0]), int(fields[1]))
            for fields in map(str.split, listed.splitlines()) if fields}


# Until a client has logged in, a read of it takes at most 4 KiB, so the bridge holds of a stranger
# what one such read brings: the messages of its requests and their answers, and a request that has
# yet to end. That is under 6 KB of small requests, and about 64 KB of 30 KB ones: one that has yet
# to end, and the last whole one with its answer. Read by 256 KiB at a time, as the Windows build
# reads a client that has logged in, a stranger leaves 100 to 300 KB held.
@pytest.mark.parametrize("crowd, bound", [
    # A hundred, the most that may wait to log in at once, of which a few ask for far more than the
    # sockets on the way hold.
    (lambda: [Deaf(24, SERVICES) for _ in range(8)] + [Deaf(2, SERVICES) for _ in range(92)], 96 << 10),
    (lambda: [Deaf(24, UNKNOWN) for _ in range(4)], 8 << 10),
    (lambda: [DeafDuringTheExchange(24) for _ in range(8)], 8 << 10),
], ids=["services", "unknown packets", "unknown packets during the key exchange"])
def test_strangers_that_never_read_get_nothing_more_read(bridge, crowd, bound):
    crowd = crowd()

    def settled():
        """The bridge works no more, and no stranger gets more sent."""
        before = processor_time(bridge.process.pid), sum(deaf.sent for deaf in crowd)
        time.sleep(1)
        return before == (processor_time(bridge.process.pid), sum(deaf.sent for deaf in crowd))

    wait_until(settled, "the bridge to stop reading")
    # They are still writing, and the bridge has read little more than the answers that wait in the
    # kernel.
    assert all(deaf.asking.is_alive() for deaf in crowd[:8])
    bridge_side = kernel_queues(f"( sport = :{PORT} )")
    their_side = kernel_queues(f"( dport = :{PORT} )")
    for deaf in crowd[:8]:
        unread_answers, untaken_asks = their_side[deaf.address, f"127.0.0.1:{PORT}"]
        unread_asks, untaken_answers = bridge_side[f"127.0.0.1:{PORT}", deaf.address]
        read = deaf.sent - untaken_asks - unread_asks
        assert read - unread_answers - untaken_answers < bound
    bridge.ssh("true")
    for deaf in crowd:
        deaf.close()


def test_a_login_gets_through_while_strangers_flood_the_bridge(bridge):
    # As many as may wait beside the one that logs in. Packets that get no answer are read as they
    # come, so the first third keeps the bridge reading for as long as they send; the others ask for
    # answers that they never read.
    reading = [DeafDuringTheExchange(payload=IGNORED) for _ in range(33)]
    asking = ([Deaf(8, SMALL_SERVICES) for _ in range(33)]
              + [DeafDuringTheExchange(8, bytes(UNKNOWN)) for _ in range(33)])
    crowd = reading + asking
    wait_until(lambda: all(deaf.sent > 4 << 20 for deaf in reading), "every stranger to flood")
    bridge.ssh("true")
    # None has been closed for the 2 minutes, and the bridge goes on reading the first third.
    assert all(deaf.asking.is_alive() for deaf in crowd)
    sent = [deaf.sent for deaf in reading]
    wait_until(lambda: all(deaf.sent > before for deaf, before in zip(reading, sent)),
               "the bridge to read on")
    for deaf in crowd:
        deaf.close()

"""Stock OpenSSH through the bridge."""

import base64
import contextlib
import fcntl
import hashlib
import os
import pty
import random
import resource
import signal
import socket
import struct
import subprocess
import termios

import pytest

from harness import processes, wait_until, write_file
from harness.bridge import ALIAS, PORT
from harness.processes import KEEP_OPEN

ECHO_PORT, DIGEST_PORT, GREETING_PORT, CLOSED_PORT, MUTE_PORT, HALF_CLOSING_PORT = range(7001, 7007)

SERVICES = f"""
import hashlib, socket, socketserver, threading

class Service(socketserver.StreamRequestHandler):
    def handle(self):
        port = self.server.server_address[1]
        if port == {ECHO_PORT}:
            while data := self.rfile.read1():
                self.wfile.write(data)
        elif port == {HALF_CLOSING_PORT}:
            self.wfile.write(b"hi")
            self.connection.shutdown(socket.SHUT_WR)
            print("received", hashlib.sha256(self.rfile.read()).hexdigest(), flush=True)
        else:
            self.wfile.write(hashlib.sha256(self.rfile.read()).digest() if port == {DIGEST_PORT} else b"hi")

socketserver.TCPServer.request_queue_size = 256
for port in {ECHO_PORT, DIGEST_PORT, GREETING_PORT, HALF_CLOSING_PORT}:
    server = socketserver.ThreadingTCPServer(("127.0.0.1", port), Service)
    threading.Thread(target=server.serve_forever).start()

def hold(server, held=[]):
    while True:
        connection, _ = server.accept()
        held.append(connection)
        threading.Thread(target=lambda connection=connection: connection.recv(1) or connection.close()).start()

mute = socket.create_server(("127.0.0.1", {MUTE_PORT}), backlog=256)
threading.Thread(target=hold, args=(mute,)).start()
print("serving", flush=True)
"""


def digest(data):
    return hashlib.sha256(data).digest()


def start_services(bridge):
    return bridge.host.start_inside("exec python3 -", input=SERVICES).wait_for("serving")


def start_forwarding(bridge, *options):
    """An ssh whose forwards are ready, without a channel of its own."""
    options = ["-N", "-o", "PermitLocalCommand=yes", "-o", "LocalCommand=echo forwarding", *options]
    return bridge.start_ssh(options=options).wait_for("forwarding")


def connect(port):
    return socket.create_connection(("127.0.0.1", port))


def is_open(connection):
    try:
        return connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) != b""
    except BlockingIOError:
        return True
    except OSError:
        return False


def read_to_end(connection):
    with connection.makefile("rb") as stream:
        return stream.read()


def echoes(connection):
    try:
        connection.sendall(b"x")
        return connection.recv(1) == b"x"
    except ConnectionError:
        return False


def share_one_connection(bridge, *options):
    """Returns the options with which an ssh becomes a channel of that connection."""
    shared = ["-S", "/tmp/shared-connection"]
    start_forwarding(bridge, "-M", *shared, *options)
    return [*shared, "-o", "ProxyCommand=false"]


def wait_until_host_is_idle(bridge):
    wait_until(lambda: bridge.host.open_operations() == 0, "every operation at the host to end")


def test_commands_keep_their_output_and_status(either_bridge):
    every_byte = bytes(range(256))
    for command, input, output, errors, status in [
        ("echo out; echo err >&2; exit 3", None, b"out\n", "err\n", 3),
        ("kill -KILL $$", None, b"", "", 137),
        ("cat; echo end", every_byte, every_byte + b"end\n", "", 0),
        ("id -un; hostname; echo 'é  $x'", None, "dev\nsandbox\né  $x\n".encode(), "", 0),
        ("head -c 1", b"unread" * 1_000_000, b"u", "", 0),
        ("exec >&- 2>&-; read word; exit $word", b"7\n", b"", "", 7),
        ("yes | head -c 3000000 >&2", None, b"", "y\n" * 1_500_000, 0),
        (None, b"shopt -q login_shell && exit 5\n", b"", "", 5),
    ]:
        ssh = either_bridge.ssh(*filter(None, [command]), input=input, status=status)
        assert (ssh.output, digest(ssh.stderr.encode())) == (output, digest(errors.encode())), command
    wait_until_host_is_idle(either_bridge)


def test_a_command_that_the_host_does_not_run_says_why(either_bridge, machine):
    machine.run("down")
    refused = either_bridge.ssh("true", status=1)
    assert refused.stderr == ("tavrin: the host ended the command without its exit status: "
                              "status docker_failed: the container is not running\n")


def test_a_terminal_has_the_size_of_the_window(either_bridge):
    window, terminal = pty.openpty()

    def resize(rows, columns):
        fcntl.ioctl(window, termios.TIOCSWINSZ, struct.pack("4H", rows, columns, 0, 0))

    resize(31, 97)
    script = "trap 'stty size' WINCH; trap 'exit 9' INT; stty size; while :; do sleep 0.05; done"
    ssh = either_bridge.start_ssh(script, options=["-tt"], input=terminal).wait_for("31 97")
    resize(50, 132)
    ssh.signal(signal.SIGWINCH)
    ssh.wait_for("50 132")
    os.write(window, b"\x03")
    ssh.wait(9)



def test_a_break_leaves_the_session_running(bridge):
    # OpenSSH's escape ~B sends a break, which wants no answer, as does the word that ends a
    # pipeline's output.
    window, terminal = pty.openpty()
    shell = bridge.start_ssh(options=["-tt"], input=terminal)
    os.write(window, b"~B")
    os.write(window, b"echo $((6 * 7))\r")
    shell.wait_for("42")
    os.write(window, b"exit 4\r")
    shell.wait(4)

def test_files_are_copied_both_ways(either_bridge, machine):
    data = random.randbytes(50_000_000)
    write_file(machine.home / "original", data)
    machine.run_tool("sftp", "-b", "-", ALIAS, input="put original /tmp/one\nget /tmp/one by-sftp\n")
    machine.run_tool("scp", "by-sftp", f"{ALIAS}:/tmp/two")
    machine.run_tool("scp", "-O", f"{ALIAS}:/tmp/two", "by-scp")
    assert digest((machine.home / "by-scp").read_bytes()) == digest(data)


def test_forwards_reach_the_container_and_answer_after_the_end_of_input(either_bridge):
    services = start_services(either_bridge)
    data = random.randbytes(5_000_000)
    assert either_bridge.ssh(options=["-W", f"localhost:{DIGEST_PORT}"], input=data).output == digest(data)

    start_forwarding(either_bridge, "-D", "1080", *(
        f"-L{port}:127.0.0.1:{port}" for port in (DIGEST_PORT, GREETING_PORT, CLOSED_PORT, HALF_CLOSING_PORT)))
    with connect(DIGEST_PORT) as local, connect(1080) as socks:
        socks.sendall(struct.pack("!BBH4Bx", 4, 1, DIGEST_PORT, 127, 0, 0, 1))
        assert socks.recv(8)[1] == 0x5A
        for connection in (local, socks):
            connection.sendall(data)
            connection.shutdown(socket.SHUT_WR)
            assert read_to_end(connection) == digest(data)
    for port, answer in [(GREETING_PORT, b"hi"), (CLOSED_PORT, b"")]:
        with connect(port) as connection:
            assert read_to_end(connection) == answer

    # A server that has said all it will still reads what its client sends after that.
    with connect(HALF_CLOSING_PORT) as connection:
        assert read_to_end(connection) == b"hi"
        connection.sendall(data[:1 << 20])
        connection.shutdown(socket.SHUT_WR)
        services.wait_for(f"received {digest(data[:1 << 20]).hex()}")
    wait_until_host_is_idle(either_bridge)


def test_a_stalled_channel_holds_up_no_other(either_bridge):
    shared = share_one_connection(either_bridge, "-o", "RekeyLimit=8M")
    data = random.randbytes(64 << 20)
    stalled = either_bridge.start_ssh("echo stalled; until [ -e /tmp/go ]; do sleep 0.1; done; sha256sum",
                                      options=shared, input=data[:16 << 20]).wait_for("stalled")
    prompt = either_bridge.start_ssh("cat", options=shared, input=KEEP_OPEN)

    for command, expected in [("cat", data), ("base64", base64.encodebytes(data))]:
        transfer = either_bridge.start_ssh(command, options=shared, input=data)
        wait_until(lambda: transfer.output, "the transfer to start")
        prompt.stdin.write(command.encode())
        prompt.wait_for(command)
        assert digest(transfer.wait().output) == digest(expected)

    either_bridge.host.run_inside("touch /tmp/go")
    assert digest(data[:16 << 20]).hex() in stalled.wait().stdout


def test_killed_clients_leave_nothing_at_the_host(either_bridge, machine):
    def start(terminal, command):
        return subprocess.Popen(["ssh", terminal, ALIAS, f"printf +; exec {command} -- -"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, env=machine.env | machine.tool_env)

    # With a terminal, or once it is closed, a command's stderr cannot tell the host anything.
    clients = [("-T", "cat"), ("-T", "yes"), ("-T", "yes 2>&-"), ("-tt", "cat"), ("-tt", "yes")]
    for _ in range(20):
        for ssh in [start(*client) for client in clients * 2]:
            assert ssh.stdout.read(1) == b"+"
            with ssh:
                ssh.kill()
    wait_until_host_is_idle(either_bridge)
    assert not processes.find("cat -- -") + processes.find("yes -- -")
    either_bridge.ssh("true")
    assert "link down" not in either_bridge.process.stderr


def test_forwards_leave_sessions_their_streams_and_at_the_limit_only_the_next_open_fails(either_bridge):
    start_services(either_bridge)
    forwarding = start_forwarding(either_bridge, f"-L{ECHO_PORT}:127.0.0.1:{ECHO_PORT}")
    wait_until_host_is_idle(either_bridge)
    # Beside the control stream, forwards may hold all but 16 of the link's 128 streams.
    forwards = [connect(ECHO_PORT) for _ in range(111)]
    assert all(map(echoes, forwards))

    def another_opens():
        with connect(ECHO_PORT) as another:
            return echoes(another)

    # Whether the first input comes before the refusal or after it is a race: run it many times.
    assert not any([another_opens() for _ in range(30)])
    # More input than the channel takes in comes before the refusal, and is dropped unread.
    with connect(ECHO_PORT) as refused, contextlib.suppress(ConnectionError):
        refused.sendall(random.randbytes(1 << 20))
        read_to_end(refused)
    assert either_bridge.process.stderr.count("refusing more") == 1
    assert "direct-tcpip bridge" not in either_bridge.process.stderr

    # Eight sessions take the streams that are left, and then only the next open fails.
    sessions = [either_bridge.start_ssh("echo started; exec cat", input=KEEP_OPEN).wait_for("started")
                for _ in range(8)]
    assert "exec request failed" in either_bridge.ssh("true", status=255).stderr
    for session in sessions:
        session.stdin.close()
        session.wait()
    either_bridge.ssh("true")
    for forward in forwards:
        with forward:
            assert echoes(forward)
    wait_until(another_opens, "a stream to be free")
    assert "link down" not in either_bridge.process.stderr
    # The user's ssh hears nothing of a channel after its close.
    assert "channel free" not in forwarding.stderr


def test_a_reader_that_leaves_ends_the_pipeline(either_bridge, machine):
    # The open input stands for a terminal, which ssh never reads to its end.
    for pipeline, output in [(f"ssh {ALIAS} yes unread | head -c 5", b"unrea"),
                             (f"cat /dev/zero | ssh {ALIAS} head -c 1", b"\0")]:
        shell = machine.start_tool("sh", "-c", pipeline, input=KEEP_OPEN)
        assert shell.wait().output == output, pipeline
    wait_until_host_is_idle(either_bridge)
    assert not processes.find("yes unread")



@pytest.mark.only("linux")
def test_a_crowd_of_idle_connections_stops_nothing(bridge):
    # The process's limit is the usual one; each connection it held would take two descriptors.
    subprocess.run(["prlimit", f"--pid={bridge.process.pid}", "--nofile=1024:1024"], check=True)
    resource.setrlimit(resource.RLIMIT_NOFILE, (4096, 4096))
    crowd = [socket.create_connection(("127.0.0.1", PORT)) for _ in range(1100)]
    try:
        bridge.process.wait_for("[ssh-proxy] 100 connections are waiting to log in; closing the "
                                "oldest to make room")
        assert bridge.process.status is None
        bridge.ssh("true")
    finally:
        for connection in crowd:
            connection.close()
    wait_until(lambda: bridge.ssh("true", status=None).status == 0, "a session to get in")
    clients = [bridge.start_ssh("true") for _ in range(50)]
    for client in clients:
        client.wait()


def test_forwards_that_their_clients_leave_end_at_once(either_bridge):
    # The server in the container never writes, and closes only at the end of its input.
    start_services(either_bridge)
    forwarding = start_forwarding(either_bridge, f"-L{MUTE_PORT}:127.0.0.1:{MUTE_PORT}")
    for _ in range(300):
        connect(MUTE_PORT).close()
    wait_until_host_is_idle(either_bridge)
    either_bridge.ssh("true")

    # The host may be idle before the bridge has let go of every stream of those, and a forward that
    # would take one of the streams kept for sessions meanwhile is refused: its client is closed.
    held = []

    def hold_hundred():
        for connection in [connection for connection in held if not is_open(connection)]:
            connection.close()
            held.remove(connection)
        held.extend(connect(MUTE_PORT) for _ in range(100 - len(held)))
        return either_bridge.host.open_operations() == 100

    wait_until(hold_hundred, "the forwards at the host")
    forwarding.signal(signal.SIGKILL)
    forwarding.wait(None)
    wait_until_host_is_idle(either_bridge)
    for connection in held:
        connection.close()
    assert "link down" not in either_bridge.process.stderr

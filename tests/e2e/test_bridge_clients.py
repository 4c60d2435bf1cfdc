"""SSH clients other than OpenSSH's: what they do through sshd, they do through the bridge."""

import asyncio
import base64
import hashlib
import random
import warnings

import paramiko
import pytest

with warnings.catch_warnings():
    # Debian's asyncssh still offers ciphers that its cryptography deprecates.
    warnings.simplefilter("ignore")
    import asyncssh

from harness import SCRATCH, processes, write_file
from harness.bridge import PORT
from harness.sshd import Sshd, public_key

DIGEST_PORT = 7301
# The bridge takes any name; sshd's account has a home of its own.
USER = "peer"

DIGEST = f"""
import hashlib, socketserver

class Digest(socketserver.StreamRequestHandler):
    def handle(self):
        self.wfile.write(hashlib.sha256(self.rfile.read()).digest())

server = socketserver.ThreadingTCPServer(("127.0.0.1", {DIGEST_PORT}), Digest)
print("serving", flush=True)
server.serve_forever()
"""

INPUT = random.randbytes(1_000_000)
COMMANDS = [("echo out; echo err >&2; exit 3", b""), ("cat", INPUT), ("exec >&-; exit 7", b"")]


def digest(data):
    return hashlib.sha256(data).digest()


def expected():
    return {
        "commands": [(b"out\n", b"err\n", 3), (INPUT, b"", 0), (b"", b"", 7)],
        "copied": digest(INPUT),
        "forwarded": digest(INPUT),
    }


def through_paramiko(port, key, host_key):
    with paramiko.SSHClient() as client:
        kind, blob = host_key.split()[:2]
        client.get_host_keys().add(f"[127.0.0.1]:{port}", kind, paramiko.Ed25519Key(data=base64.b64decode(blob)))
        client.connect("127.0.0.1", port, username=USER, key_filename=str(key), look_for_keys=False,
                       allow_agent=False)
        commands = []
        for command, input in COMMANDS:
            stdin, stdout, stderr = client.exec_command(command)
            stdin.write(input)
            stdin.channel.shutdown_write()
            commands.append((stdout.read(), stderr.read(), stdout.channel.recv_exit_status()))

        original, back = SCRATCH / "original", SCRATCH / "back"
        write_file(original, INPUT)
        with client.open_sftp() as sftp:
            sftp.put(str(original), "/tmp/copied")
            sftp.get("/tmp/copied", str(back))

        channel = client.get_transport().open_channel("direct-tcpip", ("127.0.0.1", DIGEST_PORT),
                                                      ("127.0.0.1", 1))
        channel.sendall(INPUT)
        channel.shutdown_write()
        forwarded = channel.makefile("rb").read()
        return {"commands": commands, "copied": digest(back.read_bytes()), "forwarded": forwarded}


def through_asyncssh(port, key, host_key):
    async def scenario():
        known = asyncssh.import_known_hosts(f"[127.0.0.1]:{port} {host_key}\n")
        async with asyncssh.connect("127.0.0.1", port, username=USER, client_keys=[str(key)],
                                    known_hosts=known, agent_path=None, config=None) as connection:
            commands = []
            for command, input in COMMANDS:
                result = await connection.run(command, input=input, encoding=None)
                commands.append((result.stdout, result.stderr, result.exit_status))

            original, back = SCRATCH / "original", SCRATCH / "back"
            write_file(original, INPUT)
            async with connection.start_sftp_client() as sftp:
                await sftp.put(str(original), "/tmp/copied")
                await sftp.get("/tmp/copied", str(back))

            reader, writer = await connection.open_connection("127.0.0.1", DIGEST_PORT)
            writer.write(INPUT)
            writer.write_eof()
            forwarded = await reader.read()
            return {"commands": commands, "copied": digest(back.read_bytes()), "forwarded": forwarded}

    return asyncio.run(scenario())


@pytest.mark.parametrize("client", [through_paramiko, through_asyncssh], ids=["paramiko", "asyncssh"])
def test_commands_copies_and_forwards_go_as_through_sshd(bridge, client):
    key = bridge.keys / "client_ed25519"
    sshd = Sshd(port=2222, user=USER, config="Subsystem sftp internal-sftp")
    sshd.authorize(key)
    processes.Process(["python3", "-c", DIGEST]).wait_for("serving")
    assert client(2222, key, public_key(sshd.host_key)) == expected()

    bridge.host.start_inside("exec python3 -", input=DIGEST).wait_for("serving")
    assert client(PORT, key, public_key(bridge.keys / "host_ed25519")) == expected()

"""The share against `ssh -L` to the same smbd, through an sshd with the same cipher."""

import re
import socket
import subprocess

from bench import CIPHER, MEGABYTE, compare, machine_and_host
from harness import SCRATCH, is_listening, processes, wait_until, write_file
from harness.share import PASSWORD, PORT, READY, smbclient

FORWARDED_PORT = 1446
FILE_BYTES = 200 * MEGABYTE


def forward_to_smbd(machine, host):
    """Only the container's network reaches smbd, so sshd serves one connection from in there."""
    smbd = processes.find("smbd --foreground")[0]
    with socket.create_server(("127.0.0.3", 22)) as listener:
        machine.start_tool("ssh", "-N", "-c", CIPHER, "-o", "StrictHostKeyChecking=accept-new",
                           "-L", f"{FORWARDED_PORT}:127.0.0.1:445", f"{host.sshd.user}@127.0.0.3")
        with listener.accept()[0] as connection:
            subprocess.Popen(["nsenter", f"--net=/proc/{smbd}/ns/net", "/usr/sbin/sshd", "-i",
                              "-f", host.sshd.folder / "config"], stdin=connection, stdout=connection)
    wait_until(lambda: is_listening(FORWARDED_PORT), "the forward")


def speed_of(command):
    """As smbclient itself has measured it, which leaves connecting out."""
    def sample(port):
        client = smbclient(command, port=port)
        return float(re.search(r"average ([\d.]+)", client.stdout + client.stderr)[1]) * 1024 / MEGABYTE

    return sample


def measure():
    machine, host = machine_and_host()
    host.enroll(machine)
    host.add_container()
    machine.start("share", "--password", PASSWORD).wait_for(READY)
    forward_to_smbd(machine, host)
    file = write_file(SCRATCH / "file", bytes(FILE_BYTES))
    for direction, command in (("upload", f"put {file} file"), ("download", "get file /dev/null")):
        yield compare(f"share_{direction}_ratio", speed_of(command), PORT, FORWARDED_PORT,
                      rounds=5, unit="MB/s", at_least=0.8)

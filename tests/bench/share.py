"""The share against `ssh -L` to the same smbd, through an sshd with the same cipher.

Then both again through hops that add a round trip to the share's link and to the connection of
`ssh -L` alike.
"""

import re
import signal
import socket
import subprocess

from bench import (CIPHER, DISTANCES, MEGABYTE, distant_ratio, hop_changes, machine_and_host,
                   medians, ratio, with_and_without)
from harness import SCRATCH, hop, is_listening, processes, wait_until, write_file
from harness.share import PASSWORD, PORT, READY, smbclient

FORWARDED_PORT = 1446
DELAYED_FORWARD_PORT = 1447
FILE_BYTES = 200 * MEGABYTE
DIRECTIONS = ("upload", "download")


def forward_to_smbd(machine, host, port, ssh_address, listen_address):
    """Only the container's network reaches smbd, so sshd serves one connection from in there."""
    smbd = processes.find("smbd --foreground")[0]
    with socket.create_server(listen_address) as listener:
        machine.start_tool("ssh", "-N", "-c", CIPHER, "-o", "StrictHostKeyChecking=accept-new",
                           "-L", f"{port}:127.0.0.1:445", f"{host.sshd.user}@{ssh_address}")
        with listener.accept()[0] as connection:
            subprocess.Popen(["nsenter", f"--net=/proc/{smbd}/ns/net", "/usr/sbin/sshd", "-i",
                              "-f", host.sshd.folder / "config"], stdin=connection, stdout=connection)
    wait_until(lambda: is_listening(port), "the forward")


def speed_of(direction, file="file"):
    """As smbclient itself has measured it, which leaves connecting out. An upload keeps its own
    name in the share, so that every download gets the whole file."""
    command = {"upload": f"put {SCRATCH / file} {file}", "download": "get file /dev/null"}[direction]

    def sample(port):
        client = smbclient(command, port=port)
        return float(re.search(r"average ([\d.]+)", client.stdout + client.stderr)[1]) * 1024 / MEGABYTE

    return sample


def start_share(machine, share=None):
    """A new link measures its round trip at once; an open one only every ten seconds."""
    if share:
        share.signal(signal.SIGTERM)
        share.wait(None)
    return machine.start("share", "--password", PASSWORD).wait_for(READY)


def start_with_file(machine):
    write_file(SCRATCH / "file", bytes(FILE_BYTES))
    write_file(SCRATCH / "quarter", bytes(FILE_BYTES // 4))
    return start_share(machine)


def delayed_forward(machine, host):
    """Through a hop in front of the sshd that `ssh -L` reaches, on a port of its own."""
    delay = hop.Hop("127.0.0.4", 22, ("127.0.0.3", 2222))
    forward_to_smbd(machine, host, DELAYED_FORWARD_PORT, "127.0.0.4", ("127.0.0.3", 2222))
    return delay


def at_distances(machine, host, hops, share, directions):
    for distance in DISTANCES:
        for delay in hops:
            delay.set_round_trip(distance)
        share = start_share(machine, share)
        for direction in directions:
            # The host's window holds an upload to some 26 MB/s at 10 ms.
            slow = direction == "upload" and not host.scenario.get("grow_windows")
            speeds = medians(speed_of(direction, "quarter" if slow else "file"), PORT,
                             DELAYED_FORWARD_PORT, rounds=5 if distance == 10 else 3)
            yield distant_ratio("share", direction, distance, speeds, host)


def measure():
    machine, host = machine_and_host()
    host.enroll(machine)
    host.add_container()
    share = start_with_file(machine)
    forward_to_smbd(machine, host, FORWARDED_PORT, "127.0.0.3", ("127.0.0.3", 22))
    hops = [hop.Detour(host.sshd)]
    hops.append(delayed_forward(machine, host))
    running = [share]

    def restart():
        running[0] = start_share(machine, running[0])

    speeds = with_and_without(
        hops[0], restart,
        {direction: (speed_of(direction), PORT, (FORWARDED_PORT, DELAYED_FORWARD_PORT))
         for direction in DIRECTIONS}, rounds=7)
    for direction, goal in (("upload", 0.8), ("download", 0.9)):
        yield ratio(f"share_{direction}_ratio", *speeds[direction].medians()[0], "MB/s",
                    at_least=goal)
        yield from hop_changes(f"share_{direction}", speeds[direction], "MB/s")
    hops[0] = hops[0].insert()
    yield from at_distances(machine, host, hops, running[0], DIRECTIONS)

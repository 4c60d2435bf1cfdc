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


# Each forward's port, the address its ssh connects to, and where sshd takes that connection.
FORWARDS = {FORWARDED_PORT: ("127.0.0.3", ("127.0.0.3", 22)),
            DELAYED_FORWARD_PORT: ("127.0.0.4", ("127.0.0.3", 2222))}


def forward_to_smbd(machine, host, port):
    """Only the container's network reaches smbd, so sshd serves one connection from in there."""
    smbd = processes.find("smbd --foreground")[0]
    ssh_address, listen_address = FORWARDS[port]
    with socket.create_server(listen_address) as listener:
        forward = machine.start_tool("ssh", "-N", "-c", CIPHER, "-o",
                                     "StrictHostKeyChecking=accept-new", "-L",
                                     f"{port}:127.0.0.1:445", f"{host.sshd.user}@{ssh_address}")
        with listener.accept()[0] as connection:
            subprocess.Popen(["nsenter", f"--net=/proc/{smbd}/ns/net", "/usr/sbin/sshd", "-i",
                              "-f", host.sshd.folder / "config"], stdin=connection, stdout=connection)
    wait_until(lambda: is_listening(port), "the forward")
    return forward


def renew(machine, host, forwards):
    """Each forward with a new ssh and sshd, as each move gives the share a new link, so that where
    the scheduler happens to put one pair of them weighs on a few samples only, on both sides."""
    for forward in forwards.values():
        forward.signal(signal.SIGTERM)
        forward.wait(None)
    return {port: forward_to_smbd(machine, host, port) for port in forwards}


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


def hop_for_forward():
    """In front of the sshd that the delayed forward reaches."""
    ssh_address, listen_address = FORWARDS[DELAYED_FORWARD_PORT]
    return hop.Hop(ssh_address, 22, listen_address)


def delayed_forward(machine, host):
    """Through a hop of its own, on a port of its own."""
    delay = hop_for_forward()
    forward_to_smbd(machine, host, DELAYED_FORWARD_PORT)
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
    hops = [hop.Detour(host.sshd), hop_for_forward()]
    running = [share, {port: forward_to_smbd(machine, host, port) for port in FORWARDS}]

    def restart():
        running[0] = start_share(machine, running[0])
        running[1] = renew(machine, host, running[1])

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

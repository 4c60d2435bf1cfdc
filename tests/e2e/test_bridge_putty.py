"""PuTTY's tools through the bridge: a client whose requests and re-keys are not OpenSSH's."""

import shlex
import socket

from harness import SCRATCH, processes, write_file
from harness.processes import KEEP_OPEN
from harness.bridge import PORT
from harness.sshd import fingerprint

# PuTTY asks for an answer to a request of its own as it widens a channel's window. The bridge
# exchanges keys again only after 1 GiB, so PuTTY does it far more often here: each exchange is a
# chance for such a request to arrive in the middle of one.
REKEY_BYTES = "8M"
SIZE = 200 << 20


def putty(bridge, machine, *command, pinned=True):
    """A PuTTY tool with the bridge's client key, which pins the bridge's host key unless told not
    to: then it asks the user on its standard input, as on a first connection."""
    key = SCRATCH / "client.ppk"
    if not key.exists():
        processes.run(["puttygen", bridge.keys / "client_ed25519", "-O", "private", "-o", key])
        write_file(machine.home / ".putty/sessions/bridge",
                   f"HostName=127.0.0.1\nPortNumber={PORT}\nUserName=dev\nPublicKeyFile={key}\n"
                   f"RekeyBytes={REKEY_BYTES}\n")
    tool, *rest = command
    pin = ["-batch", "-hostkey", fingerprint(bridge.keys / "host_ed25519")] if pinned else []
    # A host named on the command line, as pscp needs, takes the port back to 22.
    return shlex.join([tool, *pin, "-v", "-load", "bridge", "-P", str(PORT), *rest])


def test_putty_downloads_whole_across_re_keys(bridge, machine):
    bridge.host.run_inside(f"head -c {SIZE} /dev/urandom >/tmp/big; chmod a+r /tmp/big")
    expected = bridge.host.run_inside("sha256sum </tmp/big").stdout
    for download in [putty(bridge, machine, "plink", "cat /tmp/big") + " | sha256sum",
                     putty(bridge, machine, "pscp", "-q", "-sftp", "127.0.0.1:/tmp/big", "copy")
                     + " && sha256sum <copy && rm copy"]:
        client = machine.run_tool("sh", "-c", download)
        assert client.stdout == expected, download
        assert client.stderr.count("Initiating key re-exchange") >= SIZE >> 24, download
    # PuTTY closes its end without a goodbye, which sshd takes for the end of a session.
    assert "Socket error: disconnected" not in bridge.process.stderr


def test_a_user_may_read_an_unknown_host_key_for_longer_than_a_silent_client_may_wait(bridge, machine):
    plink = machine.start_tool(*shlex.split(putty(bridge, machine, "plink", "echo through", pinned=False)),
                               input=KEEP_OPEN)
    plink.wait_for("Store key in cache?")
    # Opened after plink's, so once the bridge has closed it, plink has been asking for longer.
    with socket.create_connection(("127.0.0.1", PORT)) as silent:
        silent.settimeout(60)
        while silent.recv(4096):
            pass
    bridge.process.wait_for("[ssh-proxy] session error: no key exchange within 10 seconds")
    plink.stdin.write(b"y\n")
    plink.stdin.close()
    assert plink.wait().stdout == "through\n"
    assert bridge.process.stderr.count("session error") == 1

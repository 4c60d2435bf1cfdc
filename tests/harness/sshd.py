"""A real OpenSSH server, and keys for it."""

import signal
import tempfile
from pathlib import Path

import pytest

from harness import SCRATCH, processes, wait_until, write_file


def generate_key(path, kind="ed25519"):
    path.parent.mkdir(parents=True, exist_ok=True)
    processes.run(["ssh-keygen", "-q", "-t", kind, "-N", "", "-C", "", "-f", path])
    return path


def public_key(private_key):
    return Path(f"{private_key}.pub").read_text().strip()


def fingerprint(private_key):
    return processes.run(["ssh-keygen", "-lf", f"{private_key}.pub"]).stdout.split()[1]


def add_account(name):
    """An account to log in to. It has root's id, and a home folder apart from the user's."""
    home = SCRATCH / "accounts" / name
    if not home.exists():
        home.mkdir(parents=True)
        with open(SCRATCH / "passwd", "a") as passwd:
            passwd.write(f"{name}:*:0:0::{home}:/bin/sh\n")
    return home


class Sshd:
    """Admits `user` with any key given to `authorize`. `config` holds further sshd_config lines."""

    def __init__(self, address="127.0.0.1", port=22, user="quandel", host_key=None, config=""):
        self.address, self.port, self.user = address, port, user
        self.folder = Path(tempfile.mkdtemp(prefix="sshd-", dir=SCRATCH))
        self.host_key = host_key or generate_key(self.folder / "host_key")
        add_account(user)
        Path("/run/sshd").mkdir(exist_ok=True)
        write_file(self.folder / "config", f"""
            ListenAddress {address}:{port}
            HostKey {self.host_key}
            AuthorizedKeysFile {self.folder}/authorized_keys
            AuthenticationMethods publickey
            StrictModes no
            PidFile none
            MaxStartups 200
            {config}
        """)
        self.start()

    def start(self):
        self.process = processes.Process(["/usr/sbin/sshd", "-De", "-f", self.folder / "config"])
        self.process.wait_for("Server listening")

    def stop(self):
        """Stops listening. Sessions that are open go on."""
        self.process.signal(signal.SIGTERM)
        wait_until(lambda: self.process.status is not None, "sshd to end")

    def authorize(self, private_key):
        with open(self.folder / "authorized_keys", "a") as keys:
            keys.write(public_key(private_key) + "\n")


@pytest.fixture
def sshd():
    return Sshd()

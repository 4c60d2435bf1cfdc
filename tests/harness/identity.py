"""The organisation's side of certificate mode: step-ca, its provider, and the user's keyring."""

import hashlib
import json
import signal
import ssl
from pathlib import Path

import pytest

from harness import SCRATCH, TARGET, is_listening, processes, snapshot, wait_until, write_file
from harness.provider import CLIENTS, DISCOVERY, OTHER_USER, USER, Browser, Provider
from harness.sshd import Sshd, generate_key

DRIVER = "tests/driver_identity"


def provisioner(name, client="tavrin", **changes):
    return {"type": "OIDC", "name": name, "clientID": client, "clientSecret": CLIENTS.get(client, ""),
            "configurationEndpoint": Provider.issuer + DISCOVERY, "admins": [USER, OTHER_USER],
            "claims": {"enableSSHCA": True}} | changes


def generate_certificate(path, *options):
    """Writes PATH.crt and PATH.key. It is an authority's unless the options say otherwise."""
    path.parent.mkdir(parents=True, exist_ok=True)
    processes.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                   "-nodes", "-subj", f"/CN={path.name}", "-keyout", f"{path}.key", "-out", f"{path}.crt",
                   *options])
    return Path(f"{path}.crt")


def matched(keys):
    """Whether the key, its public key and its certificate are of one key pair."""
    files = [keys / name for name in ("id_ed25519_quandel", "id_ed25519_quandel.pub", "id_ed25519_quandel-cert.pub")]
    return len({processes.run(["ssh-keygen", "-lf", file]).stdout.split()[1] for file in files}) == 1


def ends_as_stopped_there(login, keys, before, signed_in):
    """A login stopped before its certificate is cancelled with the old keys, and after it signs in with new
    ones of one pair."""
    if signed_in:
        assert f"signed in as {USER}" in login.wait(0).stdout
        assert snapshot(keys) != before and matched(keys)
    else:
        assert "error: sign-in failed: identity flow error: operation cancelled" in login.wait(1).stderr
        assert snapshot(keys) == before


class Authority:
    """step-ca. The provider must be up first."""

    url = "https://127.0.0.1:9443"

    def __init__(self, provisioners):
        self.folder = folder = SCRATCH / "authority"
        self.root = generate_certificate(folder / "root")
        intermediate = generate_certificate(folder / "intermediate", "-CA", self.root, "-CAkey", folder / "root.key")
        self.fingerprint = self.fingerprint_of(self.root)
        self.bootstrap_url = f"{self.url}#fp={self.fingerprint}"
        self.user_ca, self.host_ca = generate_key(folder / "user_ca"), generate_key(folder / "host_ca")
        settings = {"root": self.root, "crt": intermediate, "key": folder / "intermediate.key",
                    "address": "127.0.0.1:9443", "dnsNames": ["127.0.0.1"], "logger": {"format": "text"},
                    "ssh": {"userKey": self.user_ca, "hostKey": self.host_ca},
                    "authority": {"provisioners": provisioners}}
        config = write_file(folder / "ca.json", json.dumps(settings, default=str))
        self.process = processes.Process([TARGET / "deps/step-ca/step-ca", config])
        wait_until(lambda: is_listening(9443), "step-ca")

    @staticmethod
    def fingerprint_of(certificate):
        return hashlib.sha256(ssl.PEM_cert_to_DER_cert(certificate.read_text())).hexdigest()

    @property
    def log(self):
        """It names the path of every request."""
        return self.process.stdout + self.process.stderr

    def sshd_options(self, address="127.0.0.1"):
        """Arguments for an `Sshd` that admits our certificates and shows one of its own."""
        key = generate_key(self.folder / f"host-{address}")
        processes.run(["ssh-keygen", "-s", self.host_ca, "-h", "-I", address, "-n", address, f"{key}.pub"])
        return {"address": address, "host_key": key,
                "config": f"HostCertificate {key}-cert.pub\nTrustedUserCAKeys {self.user_ca}.pub"}


class Keyring:
    """gnome-keyring, unlocked, on a bus that starts nothing by itself."""

    def __init__(self, machine):
        folder = SCRATCH / "keyring"
        address = f"unix:path={folder}/bus"
        config = write_file(folder / "bus.conf", f"""<busconfig>
            <type>session</type><listen>{address}</listen><policy context="default">
            <allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy></busconfig>""")
        self._env = machine.env | {"DBUS_SESSION_BUS_ADDRESS": address, "HOME": str(folder)}
        processes.Process(["dbus-daemon", f"--config-file={config}", "--print-address"]).wait_for("unix:")
        self._daemon = processes.Process(["gnome-keyring-daemon", "--foreground", "--unlock",
                                          "--components=secrets"], env=self._env, input="password")
        self._calls = None
        wait_until(lambda: "login" in self._call("ReadAlias", "string:default").stdout, "the keyring")
        machine.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def lock(self):
        self._call("Lock", "array:objpath:/org/freedesktop/secrets/collection/login").wait(0)

    def stall(self):
        """Stops gnome-keyring where it is, as a keyring that hangs does not answer. From then on `asked` tells
        whether a call has come for it."""
        self._calls = processes.Process(["dbus-monitor", "destination='org.freedesktop.secrets'"],
                                        env=self._env).wait_for("NameLost")
        self._daemon.signal(signal.SIGSTOP)

    def asked(self):
        return "method call" in self._calls.stdout

    def _call(self, method, argument):
        return processes.run(["dbus-send", "--print-reply", "--dest=org.freedesktop.secrets",
                              "/org/freedesktop/secrets", f"org.freedesktop.Secret.Service.{method}",
                              argument], env=self._env, status=None)


class Organisation:
    """A `provider` and an `authority`, and on the user's machine a `browser` and a credential store."""

    def __init__(self, machine, provisioners):
        self.machine = machine
        self.provider = Provider()
        self.authority = Authority(provisioners)
        self.browser = Browser(machine)
        self.keyring = Keyring(machine) if machine.target == "linux" else None

    def enroll(self, *options, status=0):
        return self.machine.run("enroll-cert", self.authority.bootstrap_url, *options, status=status)

    def sign_in(self, *enroll_options):
        """Enrolls and logs in. By default the host is a gateway at 127.0.0.1."""
        self.enroll(*(enroll_options or ("--gateway", "--host-address", "127.0.0.1")))
        return self.machine.run("login")

    def stored_token(self):
        """The record in the machine's credential store, or None."""
        record = self.machine.run("stored", program=DRIVER).stdout
        return None if record == "none\n" else json.loads(record)

    def start_sshd(self, address="127.0.0.1", **options):
        return Sshd(**self.authority.sshd_options(address), **options)

    def assert_no_secret_in(self, *texts):
        secrets = self.provider.secrets()
        assert len(secrets) >= 6 and all(texts)  # One sign-in has so many.
        assert not [secret for secret in secrets for text in texts if secret in text]


@pytest.fixture
def provisioners():
    """What the authority offers. Parametrize it to try others."""
    return [provisioner("sso")]


@pytest.fixture
def organisation(machine, provisioners):
    return Organisation(machine, provisioners)

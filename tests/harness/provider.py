"""A real OpenID provider, and the browser that visits it."""

import contextlib
import json
import threading
import time
import urllib.error
import urllib.request

from cryptography.hazmat.primitives.asymmetric import ec, ed25519, rsa
from jwt.utils import base64url_encode
from jwt.algorithms import OKPAlgorithm, RSAAlgorithm

from harness import ROOT, SCRATCH, TARGET, processes, wait_until, write_file

USER, OTHER_USER = "ada@example.com", "grace@example.com"
DISCOVERY = "/.well-known/openid-configuration"
CLIENTS = {"tavrin": "", "confidential": "the client's secret"}


def _private_jwk(key):
    if isinstance(key, rsa.RSAPrivateKey):
        return json.loads(RSAAlgorithm.to_jwk(key)) | {"key_ops": ["sign", "verify"]}
    if isinstance(key, ed25519.Ed25519PrivateKey):
        return json.loads(OKPAlgorithm.to_jwk(key))
    numbers = key.private_numbers()
    parts = {"x": numbers.public_numbers.x, "y": numbers.public_numbers.y, "d": numbers.private_value}
    return {"kty": "EC", "crv": f"P-{key.key_size}",
            **{k: base64url_encode(v.to_bytes(key.key_size // 8)).decode() for k, v in parts.items()}}


class Provider:
    """Rotates refresh tokens, and revokes the session when one is used twice. `set` changes:

    user                  who signs in next
    deny                  the user refuses
    grant_refresh         whether a sign-in gets a refresh token
    access_token_seconds  how long new access tokens live
    fail                  {path: [status, body]}, answered in place of the provider
    amend                 {path: members} to put into the provider's answer
    hold                  a path whose answers are worked out and noted, but not sent yet
    slow                  {path: seconds} to wait between noting an answer and sending it
    """

    issuer = "http://127.0.0.1:9400"

    def __init__(self):
        self.folder = SCRATCH / "provider"
        self.keys = {"rsa": rsa.generate_private_key(65537, 2048),
                     "p256": ec.generate_private_key(ec.SECP256R1()),
                     "p384": ec.generate_private_key(ec.SECP384R1()),
                     "ed25519": ed25519.Ed25519PrivateKey.generate()}
        self._settings = {}
        self.set(issuer=self.issuer, user=USER, deny=False, grant_refresh=True,
                 access_token_seconds=3600, fail={}, amend={}, hold=None, slow={},
                 clients=[{"id": name, "secret": secret} for name, secret in CLIENTS.items()],
                 keys=[_private_jwk(key) | {"kid": kid} for kid, key in self.keys.items()])
        self._log = write_file(self.folder / "requests.jsonl", "")
        module = TARGET / "deps/oidc-provider/node_modules/oidc-provider/lib/index.js"
        self.process = processes.Process(["node", ROOT / "tests/peers/provider.mjs", module, self.folder])
        self.process.wait_for("listening")

    def set(self, **settings):
        self._settings |= settings
        write_file(self.folder / "next", json.dumps(self._settings)).rename(self.folder / "settings.json")

    def announce_gateway(self, address):
        self.set(amend={DISCOVERY: {"vorandel_ssh_gateway": address}})

    def requests(self, path=None):
        """What it has been asked so far, each with `path`, `status`, `params` and `answer`."""
        notes = map(json.loads, self._log.read_text().split("\n")[:-1])
        return [note for note in notes if path in (None, note["path"])]

    def issued(self, kind):
        """Every "access_token", "refresh_token" or "id_token" so far, the newest last."""
        return [r["answer"][kind] for r in self.requests("/token") if r["status"] == 200 and kind in r["answer"]]

    def secrets(self):
        """All that must never reach a log."""
        names = ("code", "code_verifier", "state", "nonce")
        sent = {r["params"][name] for r in self.requests() for name in names if name in r["params"]}
        return sent.union(*map(self.issued, ("access_token", "refresh_token", "id_token")))

    def revoked(self):
        return [r["params"]["token"] for r in self.requests("/token/revocation") if r["status"] == 200]

    def revoke(self, token):
        form = f"token={token}&client_id=tavrin".encode()
        urllib.request.urlopen(f"{self.issuer}/token/revocation", form).close()


class Browser:
    """The machine's default browser. Unless `automatic` is cleared, it follows each link at once."""

    def __init__(self, machine):
        self.automatic = True
        self._opened = write_file(SCRATCH / "browser/opened", "")
        self._taken = 0
        write_file(SCRATCH / "browser/xdg-open", f'#!/bin/sh\nprintf "%s\\n" "$1" >>{self._opened}\n', 0o755)
        machine.env["PATH"] = f"{SCRATCH}/browser:{machine.env['PATH']}"
        threading.Thread(target=self._follow_sign_ins, daemon=True).start()

    @property
    def urls(self):
        return self._opened.read_text().split("\n")[:-1]

    def next_url(self):
        """Waits for a link that has been neither followed nor returned before."""
        wait_until(lambda: len(self.urls) > self._taken, "the browser to open")
        self._taken += 1
        return self.urls[self._taken - 1]

    def visit(self, url):
        """The text of the page where the redirects end."""
        try:
            page = urllib.request.build_opener(urllib.request.HTTPCookieProcessor()).open(url)
        except urllib.error.HTTPError as refusal:
            page = refusal
        with page:
            return page.read().decode()

    def _follow_sign_ins(self):
        while True:
            time.sleep(0.02)
            if len(self.urls) > self._taken and self.automatic:
                if (url := self.next_url()).startswith(Provider.issuer):
                    with contextlib.suppress(OSError):  # The sign-in may have been cancelled.
                        self.visit(url)

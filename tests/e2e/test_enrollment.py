"""enroll-cert, login, logout and unenroll against step-ca, an OpenID provider and sshd."""

import http.server
import json
import os
import pty
import signal
import ssl
import threading
import tomllib
from pathlib import Path

import pytest

from harness import SCRATCH, processes, snapshot, wait_until, write_file
from harness.identity import DRIVER, generate_certificate, provisioner
from harness.provider import DISCOVERY, USER
from harness.sshd import generate_key

KEY = "keys/id_ed25519_quandel"
USERS_SSH_CONFIG = "# mine\nHost work\n    User é\n\nHost *\n    Compression yes\n"


def profile(machine):
    return tomllib.loads((machine.config_dir / "config.toml").read_text())


def own_files(machine):
    return snapshot(machine.home / ".config") | snapshot(machine.home / ".ssh")


@pytest.mark.parametrize("account", ["O'Brien é"])
def test_from_enrollment_to_ssh_and_back(machine, organisation):
    ssh_config = write_file(machine.home / ".ssh/config", USERS_SSH_CONFIG, 0o600)
    bridge_key = write_file(machine.config_dir / "bridge/client_ed25519", "kept")
    organisation.start_sshd(port=2222)
    agent = SCRATCH / "agent"
    processes.Process(["ssh-agent", "-D", "-a", agent]).wait_for("pid")
    machine.fake("ssh-add", f'SSH_AUTH_SOCK={agent} exec ssh-add "$@"')

    organisation.enroll("--gateway", "--host-address", "127.0.0.1:2222")
    login = machine.run("login", "--log-file", machine.home / "log", env={"TAVRIN_LOG": "trace"})
    assert f"signed in as {USER}" in login.stdout
    assert f"visit this URL:\n  {organisation.browser.urls[0]}\n\n" in login.stderr
    log = (machine.home / "log").read_text()
    console = "".join(line for line in login.stderr.splitlines() if line.startswith("[identity]"))
    assert "cert mint complete" in log and "cert mint complete" in console
    organisation.assert_no_secret_in(log, console, login.stdout)

    certificate = machine.run_tool("ssh-keygen", "-Lf", machine.config_dir / f"{KEY}-cert.pub").stdout
    assert f'Key ID: "{USER}"' in certificate and {"quandel", USER} <= set(certificate.split())
    assert machine.run_tool("ssh", "tavrin-bouncer", "echo", "$USER").stdout == "quandel\n"

    machine.run_tool(machine.script("ssh-add"), machine.config_dir / KEY)
    logout = machine.run("logout").stdout
    assert logout.count("  removed: ") == 3 and "ssh-agent: key removed" in logout
    assert organisation.provider.revoked() == organisation.provider.issued("refresh_token")
    assert organisation.stored_token() is None
    assert list(snapshot(machine.config_dir / "keys")) == ["id_ed25519_quandel.lock"]
    assert (machine.config_dir / "tavrin-ssh.conf").read_text() == ""
    assert (machine.config_dir / "known_hosts").read_text().startswith("@cert-authority * ssh-ed25519 ")

    for removed, skipped in [(7, 1), (0, 8)]:
        lines = machine.run("unenroll").stdout
        assert (lines.count("  removed: "), lines.count("  skipped (not present): ")) == (removed, skipped)
        assert ssh_config.read_bytes() == USERS_SSH_CONFIG.encode()
    assert [name for name in snapshot(machine.config_dir) if "lock" not in name] == ["bridge/client_ed25519"]
    assert bridge_key.read_text() == "kept"


def test_signing_in_again_through_a_linked_config_folder_leaves_the_ssh_config_as_it_was(machine, organisation):
    """As a dotfile manager links it; on Windows a junction or a mapped drive comes to the same."""
    dotfiles = machine.home / "dotfiles/config"
    dotfiles.mkdir(parents=True)
    (machine.home / ".config").symlink_to("dotfiles/config")
    ssh_config = write_file(machine.home / ".ssh/config", USERS_SSH_CONFIG, 0o600)

    organisation.sign_in()
    signed_in = ssh_config.read_bytes()
    assert signed_in == f"Include ~/.config/vorandel/tavrin/tavrin-ssh.conf\n\n{USERS_SSH_CONFIG}".encode()
    machine.run("login")
    assert ssh_config.read_bytes() == signed_in
    # The managed file names the keys as the user's own ssh-config would.
    managed = (dotfiles / "vorandel/tavrin/tavrin-ssh.conf").read_text().replace("\\", "/")
    assert "dotfiles" not in managed
    assert machine.native(machine.config_dir / KEY).replace("\\", "/") in managed


def test_a_refused_enrollment_changes_nothing(machine, organisation):
    good = organisation.authority.bootstrap_url
    refusals = [
        ([good[:-64] + "0" * 64], "fingerprint mismatch"),
        ([good.replace("https", "http")], "must use https"),
        ([good, "--host-address", "*"], 'invalid --host-address "*"'),
        ([good, "--host-user", 'a"b'], "field host_user"),
        ([good, "--provisioner", "SSO"], 'no OIDC provisioner named "SSO"; available: sso'),
    ]
    assert "fingerprint mismatch" in machine.run("enroll-cert", *refusals[0][0], status=1).stderr
    assert not machine.config_dir.exists()

    organisation.sign_in()
    before = own_files(machine)
    for args, complaint in [([good], "pass --replace"), ([good, "--replace"], "pass --yes"),
                            *((args + ["--replace", "-y"], text) for args, text in refusals)]:
        assert complaint in machine.run("enroll-cert", *args, status=1).stderr
    assert own_files(machine) == before and organisation.stored_token()

    organisation.enroll("--replace", "--yes", "--host-address", "[::1]:2200")
    assert profile(machine)["host"] == {"address": "::1", "user": "quandel", "port": 2200}
    assert "gateway" not in (machine.config_dir / "tavrin.toml").read_text()
    assert organisation.provider.revoked() and not (machine.config_dir / KEY).exists()


@pytest.mark.only("linux")
def test_replacing_asks_on_a_terminal(machine, organisation):
    organisation.enroll("--host-address", "old")
    keyboard, terminal = pty.openpty()
    for answer, status, address in [(b"n\n", 1, "old"), (b"y\n", 0, "new")]:
        command = machine.start("enroll-cert", organisation.authority.bootstrap_url, "--replace",
                                "--host-address", "new", input=terminal).wait_for("Continue? [y/N] ")
        os.write(keyboard, answer)
        assert ("aborted by user" in command.wait(status).stderr) == bool(status)
        assert profile(machine)["host"]["address"] == address


def test_only_the_root_with_the_fingerprint_is_trusted(machine, organisation):
    """A server in the middle offers the real root beside its own, which signed its certificate."""
    root = generate_certificate(SCRATCH / "impostor/root")
    leaf = generate_certificate(SCRATCH / "impostor/leaf", "-CA", root, "-CAkey", root.with_suffix(".key"),
                                "-addext", "subjectAltName=IP:127.0.0.1")
    roots = root.read_bytes() + organisation.authority.root.read_bytes()
    host_key = generate_key(SCRATCH / "impostor/host").with_suffix(".pub").read_text().split()[1]
    pages = {"/roots.pem": roots, "/ssh/roots": json.dumps({"hostKey": [host_key]}).encode()}

    class Impostor(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            # With its length: it closes without ending TLS, which cuts a body that has none.
            page = pages.get(self.path, b'{"provisioners": [], "nextCursor": "again"}')
            self.send_response(200)
            self.send_header("Content-Length", len(page))
            self.end_headers()
            self.wfile.write(page)

    server = http.server.HTTPServer(("127.0.0.1", 8443), Impostor)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(leaf, leaf.with_suffix(".key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    def enroll(certificate):
        url = f"https://127.0.0.1:8443#fp={organisation.authority.fingerprint_of(certificate)}"
        return machine.run("enroll-cert", url, status=1, env={"SSL_CERT_FILE": str(root)}).stderr

    assert "/ssh/roots: SSL certificate problem" in enroll(organisation.authority.root)
    assert "does not end after 50 pages" in enroll(root)
    pages["/roots.pem"] = roots + b" " * (1 << 20)
    assert "body exceeds 1048576-byte cap" in enroll(root)
    assert not machine.config_dir.exists()

    # Nor do the web's roots vouch for the authority.
    organisation.enroll()
    config = machine.config_dir / "config.toml"
    config.write_text('tls_trust_mode = "system"\n' + config.read_text())
    assert "SSL certificate problem" in machine.run("login", status=1).stderr


@pytest.mark.parametrize("provisioners", [[
    provisioner("first"), *(provisioner(f"no-ssh-{n}", f"client-{n}", claims={}) for n in range(25)),
    provisioner("second", "confidential")]])
def test_a_choice_of_provisioners_and_a_discovered_gateway(machine, organisation):
    organisation.enroll()
    assert "default_provisioner" not in profile(machine) and profile(machine)["host"]["address"] == ""
    assert set(machine.run("provisioners", program=DRIVER).stdout.split()) == {"first", "second"}
    assert "multiple OIDC provisioners available" in machine.run("login", status=1).stderr
    assert "has no `vorandel_ssh_gateway`" in machine.run("login", "--provisioner", "second", status=1).stderr

    organisation.provider.announce_gateway("127.0.0.2:2200")
    organisation.start_sshd("127.0.0.2", port=2200)
    machine.run("login", "--provisioner", "second")
    gateway = tomllib.loads((machine.config_dir / "tavrin.toml").read_text())["gateway"]
    assert (gateway["enabled"], gateway["host_address"], gateway["host_port"]) == (True, "127.0.0.2", 2200)
    machine.run_tool("ssh", "tavrin-bouncer", "true")
    machine.run("redeem", "fresh", program=DRIVER)  # The token names its client.


@pytest.mark.parametrize("provisioners", [[provisioner("sso", options={"ssh": {
    "template": '{"type": "user", "keyId": "ada", "principals": ["ada", "staff"]}'}})]])
def test_a_certificate_without_the_principal_is_a_failure(machine, organisation):
    organisation.enroll("--host-address", "127.0.0.1")
    assert 'principal `quandel`; got: ["ada", "staff"].' in machine.run("login", status=1).stderr
    assert not (machine.home / ".ssh/config").exists()


def test_keys_that_are_not_ours_survive(machine, organisation):
    organisation.enroll("--host-address", "127.0.0.1")
    key = generate_key(machine.config_dir / KEY)
    secret = key.read_bytes()
    certificate = write_file(machine.config_dir / f"{KEY}-cert.pub", "stale")
    assert "was not created by Vorandel" in machine.run("login", status=1).stderr
    assert not organisation.browser.urls
    assert "leaving a key pair" in machine.run("logout").stderr
    assert key.read_bytes() == secret and not certificate.exists()

    key.with_suffix(".pub").unlink()
    write_file(key.with_suffix(".staging"), "left by a crash")
    machine.run("login")
    assert [path.read_bytes() for path in key.parent.glob("*.reclaimed-*")] == [secret]
    assert not organisation.provider.issued("refresh_token")  # A direct host needs none.


def test_logout_and_unenroll_go_on_past_a_failure(machine, organisation):
    organisation.sign_in()
    organisation.provider.process.signal(9)
    for obstacle in (machine.config_dir / KEY, machine.config_dir / "known_hosts"):
        obstacle.unlink()
        write_file(obstacle / "in the way", "")
    logout = machine.run("logout", status=1)
    assert "  FAILED: internal error: failed to remove" in logout.stdout and "emptied" in logout.stdout
    assert "refresh token not revoked" in logout.stderr and organisation.stored_token() is None
    unenroll = machine.run("unenroll", status=1)
    assert "  FAILED: known_hosts: " in unenroll.stdout and unenroll.stdout.count("  removed: ") == 6
    assert "error: unenroll failed: " in unenroll.stderr


@pytest.mark.parametrize("command", ["logout", "enroll-cert"])
def test_a_stopped_sign_out_finishes_the_step_that_it_began(machine, organisation, command):
    """Stopped while the agent forgets the key, it still removes the key's files, and keeps the token for a later
    sign-out. Stopped once the token has left the slot, while the provider's discovery is held, it still revokes
    the token, which nothing else could revoke."""
    provider, authority, keys = organisation.provider, organisation.authority, machine.config_dir / "keys"
    argv = [command] if command == "logout" else [command, authority.bootstrap_url, "--replace", "--yes", "--gateway",
                                                  "--host-address", "127.0.0.1"]
    armed, started, go = SCRATCH / "armed", SCRATCH / "started", SCRATCH / "go"
    machine.fake("ssh-add", f'[[ ! -e {armed} || " $* " != *" -d "* ]] || '
                            f'{{ echo $$ >{started}; until [[ -e {go} ]]; do sleep 0.02; done; }}\nexec ssh-add "$@"')
    organisation.sign_in()
    machine.keep_logs()
    for how in machine.stops:
        for where in ("ssh-add -d", DISCOVERY):
            token, asked = organisation.stored_token()["refresh_token"], len(provider.requests(DISCOVERY))
            heard = len(machine.records("interrupted", "stop_requested"))
            started.unlink(missing_ok=True)
            go.unlink(missing_ok=True)
            armed.touch()
            process = machine.start(*argv)
            wait_until(lambda: started.exists() and started.read_text().endswith("\n"), "ssh-add -d")
            armed.unlink()
            if where == DISCOVERY:
                provider.set(hold=DISCOVERY)
                go.touch()
                # A read while the slot is being deleted may fail.
                emptied = lambda: machine.run("stored", program=DRIVER, status=None).stdout == "none\n"
                wait_until(emptied, "the slot to be emptied")
                wait_until(lambda: len(provider.requests(DISCOVERY)) > asked, where)
            machine.stop(process, command, how)
            wait_until(lambda: len(machine.records("interrupted", "stop_requested")) > heard, f"{how} to be heard")
            if where == "ssh-add -d":
                go.touch()
            provider.set(hold=None)
            process.wait(None)
            if where == "ssh-add -d":
                assert list(snapshot(keys)) == ["id_ed25519_quandel.lock"]
                assert organisation.stored_token()["refresh_token"] == token not in provider.revoked()
            else:
                assert provider.revoked()[-1:] == [token], (how, where)
            machine.run("login")


def connected_to(port):
    """Whether a connection to the port on loopback is open, as its client sees it."""
    rows = [row.split() for row in Path("/proc/net/tcp").read_text().splitlines()[1:]]
    return any(row[2].endswith(f":{port:04X}") and row[3] == "01" for row in rows)


def test_a_sign_out_stopped_while_step_ca_stalls_changes_nothing(machine, organisation):
    """It asks step-ca where the token is to be revoked before it removes anything."""
    organisation.sign_in()
    keys, token = snapshot(machine.config_dir / "keys"), organisation.stored_token()
    machine.keep_logs()
    organisation.authority.process.signal(signal.SIGSTOP)
    logout = machine.start("logout")
    wait_until(lambda: connected_to(9443), "the request to step-ca")
    machine.stop(logout, "logout", machine.stops[0])
    wait_until(lambda: machine.records("interrupted"), "Ctrl-C to be heard")
    organisation.authority.process.signal(signal.SIGCONT)
    logout.wait(None)
    assert snapshot(machine.config_dir / "keys") == keys and organisation.stored_token() == token


def test_refusals_without_a_certificate_mode_profile(machine):
    assert "Run `tavrin enroll-cert '<url>#fp=<hex>'" in machine.run("login", status=1).stderr
    assert "`tavrin renew` is not supported" in machine.run("renew", status=1).stderr
    assert "removed" not in machine.run("unenroll").stdout and not machine.config_dir.exists()

    state = write_file(machine.config_dir / "tavrin.toml", 'auth_mode = "key"\n[key]\n' + "".join(
        f'{field} = "x"\n' for field in ("host_address", "host_user", "identity_file", "alias")))
    for command in ("login", "logout", "renew"):
        assert machine.run(command, status=1).stderr.startswith(f"error: `tavrin {command}` is for cert mode.")
    machine.run("unenroll")
    assert not state.exists()


def test_an_open_key_is_tightened(machine):
    key = generate_key(machine.home / "key")
    key.chmod(0o644)
    assert "are too open" in machine.run("tighten", key, program=DRIVER).stdout
    assert key.stat().st_mode & 0o777 == machine.tightened_mode


@pytest.mark.only("linux")
@pytest.mark.parametrize("account", [r"O\'Brien \\"])
def test_a_home_folder_with_backslashes_enrolls(machine, organisation):
    organisation.start_sshd(port=2222)
    organisation.enroll("--gateway", "--host-address", "127.0.0.1:2222")
    machine.run("login")
    assert machine.run_tool("ssh", "tavrin-bouncer", "echo", "$USER").stdout == "quandel\n"

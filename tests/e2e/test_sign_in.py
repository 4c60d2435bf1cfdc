"""A sign-in that is forged, refused, disturbed or cancelled."""

import os
import re
import shutil
import signal
import socket
import struct
import sys
import time
from pathlib import Path
from urllib.parse import parse_qsl, urlsplit

import jwt
import pytest

from harness import ROOT, SCRATCH, processes, snapshot, wait_until, write_file
from harness.identity import ends_as_stopped_there, matched
from harness.provider import DISCOVERY, OTHER_USER, USER

KEY_FOR = {**dict.fromkeys(["RS256", "RS384", "RS512", "PS256", "PS384", "PS512"], "rsa"),
           "ES256": "p256", "ES384": "p384", "EdDSA": "ed25519"}


@pytest.fixture
def begin_login(machine, organisation):
    """Starts a login, and gives it with the URL that it opens and that URL's parameters."""
    organisation.browser.automatic = False

    def begin():
        login = machine.start("login")
        url = organisation.browser.next_url()
        return login, url, dict(parse_qsl(urlsplit(url).query))

    return begin


@pytest.fixture
def login_with_token(organisation, begin_login):
    """Logs in with an ID token of PyJWT's making in place of the provider's."""
    organisation.enroll("--host-address", "127.0.0.1")
    provider = organisation.provider

    def log_in(algorithm="RS256", kid=None, key=None, tamper=str, **changes):
        login, url, query = begin_login()
        claims = {"iss": provider.issuer, "aud": "tavrin", "sub": USER, "email": USER, "nonce": query["nonce"],
                  "iat": int(time.time()), "exp": int(time.time()) + 600} | changes
        signer = KEY_FOR.get(algorithm)
        token = jwt.encode({name: value for name, value in claims.items() if value is not None},
                           provider.keys.get(signer, key), algorithm, {"kid": kid or signer})
        provider.set(amend={"/token": {"id_token": tamper(token)}})
        organisation.browser.visit(url)
        return login

    return log_in


def test_id_tokens_pass_under_all_nine_algorithms(login_with_token):
    for algorithm in KEY_FOR:
        login_with_token(algorithm).wait(0)
    login_with_token(exp=int(time.time()) - 2, aud=["another", "tavrin"], azp="tavrin").wait(0)


def test_bad_id_tokens_never_reach_the_authority(organisation, login_with_token):
    def flip_a_bit(token):
        signed, _, signature = token.rpartition(".")
        damaged = bytearray(jwt.utils.base64url_decode(signature))
        damaged[9] ^= 1
        return f"{signed}.{jwt.utils.base64url_encode(damaged).decode()}"

    for complaint, forgery in [
        ("malformed id_token header", dict(algorithm="none", kid="rsa")),
        ("HS256 is not in the asymmetric-only allow-list", dict(algorithm="HS256", kid="rsa", key="k" * 32)),
        ("signature mismatch", dict(tamper=flip_a_bit)),
        ("signature mismatch", dict(algorithm="ES384", tamper=flip_a_bit)),
        ("ES256 cannot be used", dict(algorithm="ES256", kid="p384")),
        ("no JWK with kid=RSA", dict(kid="RSA")),
        ("token expired", dict(exp=int(time.time()) - 61)),
        ("issuer mismatch", dict(iss=organisation.provider.issuer + "/")),
        ("audience mismatch", dict(aud=["another"])),
        ("(azp) mismatch", dict(aud=["another", "tavrin"], azp="another")),
        ("nonce mismatch", dict(nonce="another")),
        ("nonce mismatch", dict(nonce=None)),
        ("email_verified is false", dict(email_verified=False)),
        ("sub-addressing rejected", dict(email="ada+x@example.com")),
        ("missing field `iat`", dict(iat=None)),
    ]:
        assert complaint in login_with_token(**forgery).wait(1).stderr
    assert "/ssh/roots" in organisation.authority.log and "/ssh/sign" not in organisation.authority.log


def test_refusals_name_their_cause(machine, organisation):
    provider = organisation.provider
    organisation.enroll("--host-address", "127.0.0.1")
    for complaint, settings in [
        ("IdP rejected sign-in: access_denied (The user said no)", dict(deny=True)),
        ("auth error: 403: ", dict(user="stranger@example.com")),
        ("auth error: invalid_grant: too late", dict(fail={"/token": [400, {"error": "invalid_grant", "error_description": "too late"}]})),
        ("identity service returned 302", dict(fail={DISCOVERY: [302, "moved"]})),
        ("exceeds the 65536-byte cap", dict(amend={DISCOVERY: {"padding": "x" * 65536}})),
        ("issuer mismatch", dict(amend={DISCOVERY: {"issuer": provider.issuer + "/"}})),
        ("must be an http or https URL", dict(amend={DISCOVERY: {"authorization_endpoint": "file:///calc.exe"}})),
        ("not an absolute URL", dict(amend={DISCOVERY: {"jwks_uri": "127.0.0.1:9400/jwks"}})),
    ]:
        provider.set(**dict(deny=False, user=USER, fail={}, amend={}) | settings)
        assert complaint in machine.run("login", status=1).stderr
    assert all(url.startswith(provider.issuer) for url in organisation.browser.urls)
    assert list(snapshot(machine.config_dir / "keys")) == ["id_ed25519_quandel.lock"]


def test_stray_connections_do_not_disturb_the_redirect(organisation, begin_login):
    organisation.enroll("--host-address", "127.0.0.1")
    login, url, query = begin_login()
    organisation.browser.visit(f"{query['redirect_uri']}?code=planted&state=guessed")
    assert "state mismatch" in login.wait(1).stderr and not organisation.provider.requests("/token")

    login, url, query = begin_login()
    strays = [socket.create_connection(("127.0.0.1", urlsplit(query["redirect_uri"]).port)) for _ in range(40)]
    with strays.pop() as reset:
        reset.sendall(b"GET / HT")
        reset.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    assert organisation.browser.visit(query["redirect_uri"] + "favicon.ico") == "404 Not Found\n"
    assert "You&rsquo;re signed in" in organisation.browser.visit(url)
    login.wait(0)
    for stray in strays:
        stray.close()


def test_a_redirect_listener_that_breaks_ends_the_login(organisation, begin_login):
    organisation.enroll("--host-address", "127.0.0.1")
    login, _, query = begin_login()
    # A listening socket destroyed from outside fails every accept after it.
    port = urlsplit(query["redirect_uri"]).port
    processes.run(["ss", "-K", "state", "listening", "src", f"127.0.0.1:{port}"])
    failed = login.wait(1).stderr
    assert "loopback accept: " in failed and "could not accept connections" not in failed


def unread_by_the_authority():
    """Whether a request or a connection waits for the stopped authority (port 9443) to read it."""
    rows = [line.split() for line in Path("/proc/net/tcp").read_text().splitlines()[1:]]
    return any(row[1].endswith(":24E3") and int(row[4].split(":")[1], 16) > 0 for row in rows)


def test_ctrl_c_at_each_wait_leaves_the_old_keys(machine, organisation):
    provider, authority, browser = organisation.provider, organisation.authority, organisation.browser
    organisation.sign_in()
    keys = snapshot(machine.config_dir / "keys")
    browser.automatic = False

    def waiting(wait, url):
        """Whether the login waits there. It listens for Ctrl-C only once the wait has begun."""
        if wait[0] == "/":
            return len(provider.requests(wait)) > asked
        if "browser" in wait:
            redirect = dict(parse_qsl(urlsplit(url).query))["redirect_uri"]
            return wait in login.stderr and browser.visit(redirect + "favicon.ico") == "404 Not Found\n"
        return unread_by_the_authority()

    for wait in ("fetching OIDC provisioners", DISCOVERY, "waiting for browser", "/token", "/jwks", "POST /ssh/sign"):
        asked, url = len(provider.requests(wait)), None
        provider.set(hold=wait)
        if "provisioners" in wait:
            authority.process.signal(signal.SIGSTOP)
        login = machine.start("login", env={"TAVRIN_LOG": "info"})
        if wait not in ("fetching OIDC provisioners", DISCOVERY):
            url = browser.next_url()
            if "/ssh/sign" in wait:
                authority.process.signal(signal.SIGSTOP)
            if "browser" not in wait:
                browser.visit(url)
        wait_until(lambda: waiting(wait, url), wait)

        login.signal(signal.SIGINT)
        assert "error: sign-in failed: identity flow error: operation cancelled" in login.wait(1).stderr
        assert snapshot(machine.config_dir / "keys") == keys
        authority.process.signal(signal.SIGCONT)


@pytest.mark.only("windows")
@pytest.mark.parametrize("end", ["logoff", "taskkill"])
def test_a_login_waiting_for_the_browser_is_asked_to_stop_at_logoff_or_by_taskkill_and_ends_as_on_ctrl_c(
        machine, desktop, organisation, end):
    """It has loaded user32, so Windows tells it of a logoff only through a window, as a bridge; `taskkill`
    without /F asks that window to close."""
    organisation.sign_in()
    keys = snapshot(machine.config_dir / "keys")
    machine.keep_logs()
    organisation.browser.automatic = False
    login = machine.start("login")
    organisation.browser.next_url()
    if end == "logoff":
        ended = machine.end_session("tavrin-session-end", 3000)
    else:
        machine.taskkill(machine.pid_of("login"))
        wait_until(lambda: login.status is not None, "the login to end")
        ended = login.wait(1).status
    assert "error: sign-in failed: identity flow error: operation cancelled" in login.wait(None).stderr
    assert ended in (1, machine.ended_by_windows)  # Windows may end it as it exits.
    [pid] = {record["pid"] for record in machine.records("session")}
    assert [record["pid"] for record in machine.records("stop_requested")] == [pid]
    assert snapshot(machine.config_dir / "keys") == keys


def end_login(machine, login, end):
    """Presses Ctrl-C, or asks it to stop as the tray, a closed console or a logoff does. Gives the status to wait
    for: after a closed console Windows may end the login as it exits, which Linux sees as 0, so that status is
    checked here."""
    if end == "Ctrl-C":
        login.signal(signal.SIGINT)
    elif machine.target == "linux":
        login.signal(signal.SIGTERM)
    else:
        assert machine.end_console(machine.pid_of("login")) in (1, machine.ended_by_windows)
        return None
    return 1


@pytest.mark.parametrize("end", ["Ctrl-C", "stop"])
def test_ctrl_c_or_a_stop_ends_a_wait_for_a_lock_that_another_process_holds(machine, organisation, end):
    """What the lock guards is left as it was, and what the login changed before it stays."""
    provider, keys = organisation.provider, machine.config_dir / "keys"
    ssh_config = machine.config_dir / "tavrin-ssh.conf"
    organisation.sign_in()
    machine.keep_logs()
    for held, after in [(machine.local_data / "quandel-identity/refresh.lock", "id_token verified"),
                        (keys / "id_ed25519_quandel.lock", "persisted refresh token"),
                        (machine.config_dir, "cert mint complete")]:
        triple, config, token = snapshot(keys), ssh_config.read_text(), organisation.stored_token()
        holder = machine.start("hold-folder" if held.is_dir() else "hold", held, program="tests/driver_child",
                               input=processes.KEEP_OPEN).wait_for("held")
        login = machine.start("login", env={"TAVRIN_LOG": "info"}).wait_for(after)
        status = end_login(machine, login, end)
        # Under Wine the login's window may start Explorer, which keeps its output open while the holder lives.
        wait_until(lambda: login.status is not None, f"the login to end after {after!r}")
        assert holder.status is None
        holder.stdin.close()
        holder.wait()
        assert "error: sign-in failed: identity flow error: operation cancelled" in login.wait(status).stderr
        if held.name == "refresh.lock":
            assert organisation.stored_token() == token and snapshot(keys) == triple
        elif held.is_file():
            assert organisation.stored_token()["refresh_token"] == provider.issued("refresh_token")[-1] != token["refresh_token"]
            assert snapshot(keys) == triple
        else:
            assert ssh_config.read_text() == config
            assert snapshot(keys) != triple and matched(keys)
    assert len(machine.records("stop_requested")) == (3 if end == "stop" else 0)


@pytest.mark.parametrize("step", ["revocation", "key generation", "promotion"])
def test_ctrl_c_during_a_step_that_changes_files_lets_it_finish(machine, organisation, step):
    """The login ends at its next wait for a server, and after the certificate has been issued it signs in. A
    terminal sends Ctrl-C to the tool that the step runs as well; Wine's stand-in for it is a Linux process."""
    provider, keys = organisation.provider, machine.config_dir / "keys"
    organisation.sign_in()
    triple, previous = snapshot(keys), provider.issued("refresh_token")[-1]
    if step == "revocation":
        provider.set(user=OTHER_USER, hold="/token/revocation")
        begun = lambda: provider.requests("/token/revocation")
    else:
        started, go = SCRATCH / "started", SCRATCH / "go"
        os.mkfifo(go)
        tool, words = ("ssh-keygen", "-t") if step == "key generation" else ("ssh-add", "-d")
        machine.fake(tool, f'[[ " $* " != *" {words} "* ]] || {{ echo $$ >{started}; read -r _ <{go}; }}\nexec {tool} "$@"')
        begun = lambda: started.exists() and started.read_text().endswith("\n")
    login = machine.start("login")
    wait_until(begun, step)
    login.signal(signal.SIGINT)
    if step != "revocation" and machine.target == "linux":
        os.kill(int(started.read_text()), signal.SIGINT)
    if step == "revocation":
        provider.set(hold=None)
    else:
        go.write_text("\n")
    ends_as_stopped_there(login, keys, triple, signed_in=step == "promotion")
    assert organisation.stored_token()["refresh_token"] == provider.issued("refresh_token")[-1] != previous
    assert provider.revoked() == ([previous] if step == "revocation" else [])


@pytest.mark.only("windows")
def test_a_closed_console_lets_the_promotion_finish_within_the_grace_and_the_next_login_mends_a_cut(machine,
                                                                                                   organisation):
    """Windows ends the process once the close handler returns, or when its grace is out: the handler waits for
    the shielded steps within it. `ssh-add -d` held past the grace is cut, leaving the old keys whole and the
    staged ones beside them."""
    provider, keys = organisation.provider, machine.config_dir / "keys"
    organisation.sign_in()
    machine.keep_logs()
    started, go = SCRATCH / "started", SCRATCH / "go"
    os.mkfifo(go)
    machine.fake("ssh-add", f'[[ " $* " != *" -d "* ]] || {{ echo $$ >{started}; read -r _ <{go}; }}\nexec ssh-add "$@"')
    for past_the_grace in (False, True):
        triple, stops = snapshot(keys), len(machine.records("stop_requested"))
        started.unlink(missing_ok=True)
        login = machine.start("login")
        wait_until(lambda: started.exists() and started.read_text().endswith("\n"), "ssh-add -d")
        if past_the_grace:
            ended = machine.end_console(machine.pid_of("login"))
            go.write_text("\n")  # The tool runs on after the login.
            assert ended == machine.ended_by_windows and "signed in" not in login.wait(None).stdout
            assert {name: data for name, data in snapshot(keys).items() if ".staging" not in name} == triple
            assert list(keys.glob("*.staging*"))
        else:
            close = machine.start(str(machine.pid_of("login")), "2", program="tests/wine/console_event")
            wait_until(lambda: len(machine.records("stop_requested")) > stops, "the stop")
            go.write_text("\n")
            assert int(close.wait().stdout) in (0, machine.ended_by_windows)  # Windows may end it as it exits.
            assert f"signed in as {USER}" in login.wait(None).stdout
            assert snapshot(keys) != triple and matched(keys)
        assert organisation.stored_token()["refresh_token"] == provider.issued("refresh_token")[-1]

    machine.fake("ssh-add", 'exec ssh-add "$@"')
    assert f"signed in as {USER}" in machine.run("login").stdout
    assert snapshot(keys) != triple and matched(keys) and not list(keys.glob("*.staging*"))


def hold_ctrl_c(machine, login, repeat=None):
    """Presses Ctrl-C for the login, and with a `repeat` again until it has ended. The console of Windows sends
    a thread that starts at CtrlRoutine, and so does this; under Wine a flood of SIGINT can leave one pending
    that no thread takes."""
    if machine.target == "linux":
        login.signal(signal.SIGINT)
        while repeat and login.status is None:
            time.sleep(repeat)
            login.signal(signal.SIGINT)
        return
    pause = [str(int(repeat * 1000))] if repeat else []
    machine.run(str(machine.pid_of("login")), "0", *pause, program="tests/wine/console_event", status=None)


def test_a_held_ctrl_c_key_ends_a_login_as_cancelled_to_its_exit(machine, organisation):
    """The key repeats while the login reports and exits as well, which once ended it by the signal. After the
    certificate has been issued a press changes nothing."""
    organisation.sign_in()
    keys = snapshot(machine.config_dir / "keys")
    organisation.browser.automatic = False
    machine.keep_logs()
    for repeat in (0.002, 0.033):
        login = machine.start("login", env={"TAVRIN_LOG": "info"}).wait_for("fetching OIDC metadata")
        hold_ctrl_c(machine, login, repeat)
        assert "error: sign-in failed: identity flow error: operation cancelled" in login.wait(1).stderr
        assert snapshot(machine.config_dir / "keys") == keys
    organisation.browser.automatic = True
    login = machine.start("login", env={"TAVRIN_LOG": "info"}).wait_for("cert mint complete")
    hold_ctrl_c(machine, login)
    assert f"signed in as {USER}" in login.wait(0).stdout


@pytest.mark.only("linux")
def test_a_terminal_closed_at_a_held_lock_stops_the_login_and_leaves_the_keys(machine, organisation):
    """The key lock is held after the new refresh token has been stored. A closed terminal hangs up."""
    organisation.sign_in()
    keys = machine.config_dir / "keys"
    triple = snapshot(keys)
    machine.keep_logs()
    holder = machine.start("hold", keys / "id_ed25519_quandel.lock", program="tests/driver_child",
                           input=processes.KEEP_OPEN).wait_for("held")
    terminal = processes.Process([sys.executable, "-c", "import pty, sys; pty.spawn(sys.argv[1:])",
                                  machine.install("tavrin"), "login"], env=machine.env | {"TAVRIN_LOG": "info"},
                                 cwd=machine.home, input=processes.KEEP_OPEN).wait_for("persisted refresh token")
    [login] = processes.find("tavrin login", executable=machine.install("tavrin"))
    terminal.signal(signal.SIGKILL)
    wait_until(lambda: not processes.find("tavrin login", executable=machine.install("tavrin")), "the login to end")
    assert [record["pid"] for record in machine.records("stop_requested")] == [login]
    assert holder.status is None and snapshot(keys) == triple
    holder.stdin.close()
    holder.wait()


@pytest.mark.parametrize("granted", [True, False])
def test_another_users_sign_in_revokes_the_previous_session(machine, organisation, granted):
    provider = organisation.provider
    organisation.sign_in()
    provider.set(grant_refresh=granted)
    machine.run("login")
    previous = provider.issued("refresh_token")[-1]
    assert organisation.stored_token()["refresh_token"] == previous and not provider.revoked()

    provider.set(user=OTHER_USER)
    machine.run("login")
    assert provider.revoked() == [previous]
    assert (organisation.stored_token() or {}).get("email") == (OTHER_USER if granted else None)


@pytest.mark.only("linux")
def test_a_locked_or_missing_keyring_stops_before_the_browser(machine, organisation):
    organisation.sign_in()
    organisation.keyring.lock()
    assert "OS keystore is locked" in machine.run("login", status=1).stderr
    assert "OS keystore is locked" in machine.run("logout").stderr
    del machine.env["DBUS_SESSION_BUS_ADDRESS"]
    assert "no OS keystore backend available" in machine.run("login", status=1).stderr
    assert len(organisation.browser.urls) == 1


@pytest.mark.only("linux")
def test_a_stalled_keyring_holds_a_status_for_25_s_a_read(machine, organisation, seat):
    """D-Bus waits 25 s for each of the several messages of one call to the keyring, and `status` reads the slot
    twice; each read gives up after 25 s in all, and the status goes on without a bearer."""
    seat.add_container()
    machine.run("login")
    organisation.keyring.stall()
    began = time.monotonic()
    report = machine.run("status")
    assert time.monotonic() - began < 75
    assert "the keyring did not answer within 25 s" in report.stderr


# Loads a provider and an engine from the library that it names, OpenSSL's legacy provider by name
# from its folder of modules, and an engine by name from its folder of engines. OpenSSL stops at the
# first that fails to load, so the test plants each alone.
ROUTES = [("providers", "planted", "module = {library}\nactivate = 1"),
          ("providers", "legacy", "activate = 1"),
          ("engines", "planted", "dynamic_path = {library}\ninit = 1"),
          ("engines", "named", "init = 1")]


def configuration(routes):
    parts = list(dict.fromkeys(part for part, _, _ in routes))
    lists = "".join(f"[{part}]\n" + "".join(f"{name} = {kind}_{name}\n" for kind, name, _ in routes if kind == part)
                    for part in parts)
    return ("openssl_conf = init\n[init]\n" + "".join(f"{part} = {part}\n" for part in parts) + lists +
            "".join(f"[{part}_{name}]\n{body}\n" for part, name, body in routes))


PLANTED_CONFIGURATION = configuration(ROUTES)


def plant(machine, place, configuration=PLANTED_CONFIGURATION):
    """Fills a folder with libraries that mark their loading and a configuration that loads them."""
    place.mkdir(parents=True, exist_ok=True)
    extension = ".dll" if machine.target == "windows" else ".so"
    for name in ("planted", "legacy", "named", "capi", "openssl", "sdl"):
        shutil.copy(machine.build / f"tests/wine/marker{extension}", place / (name + extension))
    library = machine.native(place / f"planted{extension}")
    write_file(place / "openssl.cnf", configuration.replace("{library}", library))


def test_no_variable_makes_it_read_a_configuration_or_load_a_library(machine, desktop, organisation):
    place = machine.home / "planted"
    plant(machine, place)
    named = {"OPENSSL_CONF": place / "openssl.cnf", "OPENSSL_MODULES": place, "OPENSSL_ENGINES": place,
             "SDL_DYNAMIC_API": place / ("sdl.dll" if machine.target == "windows" else "sdl.so")}
    machine.env.update({variable: machine.native(path) for variable, path in named.items()})
    # The programs that it runs are the user's own, which may heed them.
    for tool in ("ssh", "ssh-keygen", "ssh-add"):
        machine.fake(tool, f'unset {" ".join(named)}; exec {tool} "$@"')

    organisation.enroll("--gateway", "--host-address", "127.0.0.1")
    for route in ROUTES:
        plant(machine, place, configuration([route]))
        # A configuration that is read may stop the sign-in, and the marks say why.
        signed_in = machine.run("login", status=None).status == 0
        machine.run("status", status=None)
        assert not list(place.glob("*.loaded")) and signed_in, route
    window = machine.start("connect-claude")
    desktop.click("Close")
    wait_until(lambda: window.status == 0, "the window to close")
    assert not list(place.glob("*.loaded"))


@pytest.mark.only("windows")
def test_no_openssl_configuration_is_read_from_a_folder_that_another_account_may_create(machine, organisation):
    exe = machine.install("tavrin").read_bytes()
    named = dict(re.findall(rb'(OPENSSLDIR|ENGINESDIR|MODULESDIR): "([^"]*)"', exe))
    assert set(named) == {b"OPENSSLDIR", b"ENGINESDIR", b"MODULESDIR"}
    # No folder of the building machine, and none that lies on whatever drive is current.
    assert not [folder for folder in named.values() if folder.startswith((b"/", b"\\"))]
    assert b"/nonexistent" not in exe and str(ROOT).encode() not in exe and b"/.cache/" not in exe

    # Where the folders that it names would lie, relative to the folder that it starts in.
    places = {machine.home / folder.decode() for folder in named.values()}
    for place in places:
        plant(machine, place)
    organisation.sign_in()
    machine.run("status", status=None)
    assert not [loaded for place in places for loaded in place.glob("*.loaded")]

"""Connect Claude, Connect Codex and check-codex."""

import os
import re
import shlex
import signal
from urllib.parse import urlsplit

from harness import processes, wait_until
from harness.provider import Browser

CODEX = r"""#!/bin/bash
case "$*" in
  logout) echo 'Not logged in' >&2 ;;
  'login status') [ -e ~/approved ] && echo 'Logged in using a test' >&2 ;;
  'login --device-auth')
    printf 'caf\xe9\nOpen this link\n\n   \e[94mhttps://example.com/device?a&b\e[0m\n'
    until [ -e ~/approved ]; do sleep 0.1; done
    echo 'Successfully logged in' >&2 ;;
esac
"""

INSTALLER = f"""touch ~/ran
cat
mkdir -p ~/.local/bin
printf %s {shlex.quote(CODEX)} >~/.local/bin/codex
chmod +x ~/.local/bin/codex
echo 'codex installed successfully'
"""

# The first download is cut off.
SERVER = f"""
import http.server, ssl
class Installer(http.server.BaseHTTPRequestHandler):
    sizes = [20]
    def do_GET(self):
        script = {INSTALLER.encode()!r}
        self.send_response(200)
        self.send_header("Content-Length", len(script))
        self.end_headers()
        self.wfile.write(script[:self.sizes.pop() if self.sizes else None])
server = http.server.HTTPServer(("127.0.0.1", 443), Installer)
tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
tls.load_cert_chain("/run/site.crt", "/run/site.key")
server.socket = tls.wrap_socket(server.socket, server_side=True)
print("serving", flush=True)
server.serve_forever()
"""


def serve_installer(machine, host):
    """Inside the container, under the name that the program was built with."""
    url = re.search("TAVRIN_CODEX_INSTALLER_URL:STRING=(.*)", (machine.build / "CMakeCache.txt").read_text())[1]
    name = urlsplit(url).hostname
    host.start_inside(f"""echo '127.0.0.1 {name}' >>/etc/hosts
        echo 'cacert /run/site.crt' >/home/dev/.curlrc
        openssl req -x509 -newkey ed25519 -nodes -subj /CN={name} -keyout /run/site.key -out /run/site.crt
        exec /usr/bin/python3 -""", input=SERVER).wait_for("serving")


def test_codex_is_installed_and_signed_in_despite_a_cut_download_and_a_lost_link(machine, desktop, bouncer):
    bouncer.enroll(machine)
    bouncer.add_container()
    serve_installer(machine, bouncer)
    browser = Browser(machine)
    window = machine.start("setup-codex", "--theme", "light")

    desktop.wait_for("Retry")
    bouncer.run_inside("[ ! -e /home/dev/ran ] && ! ls /tmp/tmp.*")
    desktop.click("Retry")

    desktop.click("https://example.com/device?a&b")
    wait_until(lambda: browser.urls == ["https://example.com/device?a&b"], "the browser")
    [link] = bouncer.pids("link")
    os.kill(link, signal.SIGKILL)
    desktop.click("Retry")
    bouncer.run_inside("touch /home/dev/approved; ! ls /tmp/tmp.*")
    desktop.wait_for("Open Codex Settings")
    desktop.press("Return")
    wait_until(lambda: window.status == 0, "the window to close")

    commands = [started["argv"][-1] for started in bouncer.started("exec")]
    assert commands[2:] == ["codex logout", "codex login --device-auth", "codex login --device-auth"]
    assert machine.run("check-codex").stdout == "logged in\n"


def test_check_codex_succeeds_only_when_signed_in(machine, bouncer):
    def refused():
        result = machine.run("check-codex", status=1)
        assert result.stdout == "not logged in\n"
        return result.stderr

    def script_codex(script):
        bouncer.run_inside("cat >/usr/local/bin/codex; chmod +x /usr/local/bin/codex", input=f"#!/bin/sh\n{script}")

    assert refused().startswith("error: not enrolled")
    bouncer.enroll(machine)
    assert refused().startswith("could not resolve container: no container found")
    bouncer.add_container()
    for script in ("exit 127", "echo Not logged in", "echo Logged in; exit 1", "printf Logged; printf ' in' >&2"):
        script_codex(script)
        assert refused() == ""
    script_codex("echo Logged in")
    assert machine.run("check-codex").stdout == "logged in\n"


def test_a_codex_that_never_answers_is_checked_once_and_times_out(machine, desktop, bouncer):
    bouncer.enroll(machine)
    bouncer.add_container()
    bouncer.run_inside("cat >/usr/local/bin/codex; chmod +x /usr/local/bin/codex",
                       input="#!/bin/sh\nexec sleep 600\n")
    result = machine.run("check-codex", status=1)
    assert (result.stdout, result.stderr) == (
        "timed out\n", "error: `codex login status` did not answer within 20s\n")

    def checks():
        return processes.find(f"tavrin{machine.suffix} check-codex")

    machine.start()
    desktop.wait_for("Connect Codex")
    wait_until(checks, "the first check")
    for _ in range(10):
        desktop.click_tray_icon()
        assert len(checks()) <= 1
    wait_until(lambda: machine.records("codex_checked"), "the check's end", seconds=90)
    assert [record["state"] for record in machine.records("codex_checked")] == ["timed_out"]
    assert not checks()


def seen_since_running(machine):
    """The tray's records since it first saw the sandbox running: its layouts and Codex verdicts."""
    events = [record.get("layout", record["event"]) for record in machine.records("state", "codex_checked")]
    return events[events.index("sandbox-running"):] if "sandbox-running" in events else []


def test_a_host_that_never_says_hello_ends_the_check_by_its_limit(machine, desktop, bouncer):
    bouncer.enroll(machine)
    bouncer.add_container()
    bouncer.run_inside("cat >/usr/local/bin/codex; chmod +x /usr/local/bin/codex", input="#!/bin/sh\necho Logged in\n")
    machine.start()
    desktop.wait_for("Connect Codex")
    # A check that the window's focus started may end before the tray has seen the sandbox, which
    # then brings another: the tray is settled once a verdict has come since.
    wait_until(lambda: "codex_checked" in seen_since_running(machine), "the first check")
    signed_in = machine.records("codex_checked")

    bouncer.fault("hello", hold=True)
    desktop.click_tray_icon()
    wait_until(lambda: processes.find(f"tavrin{machine.suffix} check-codex"), "the second check")
    result = machine.run("check-codex", status=1)
    assert (result.stdout, result.stderr) == ("timed out\n", "error: the check did not end within 60s\n")
    # It began before ours, which took 60s: it ends by itself within 60s, and the tray ends it at
    # the latest 13s after its wait of 73s.
    wait_until(lambda: len(machine.records("codex_checked")) > len(signed_in), "the tray's check to end",
               seconds=90)
    assert [record["state"] for record in machine.records("codex_checked")] == \
        ["signed_in"] * len(signed_in) + ["timed_out"]
    assert not processes.find(f"tavrin{machine.suffix} check-codex")


def test_connect_claude_copies_the_host(machine, desktop):
    window = machine.start("connect-claude")
    desktop.click("tavrin-59")
    wait_until(lambda: desktop.clipboard() == "tavrin-59", "the clipboard")
    desktop.click("Close")
    wait_until(lambda: window.status == 0, "the window to close")

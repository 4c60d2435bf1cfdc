"""The tray application with a sandbox, and the real children that it runs for it."""

import contextlib
import json
import os
import signal
import tarfile
from datetime import datetime
from pathlib import Path

import pytest

from harness import TARGET, bridge, is_listening, processes, share, snapshot, wait_until
from harness.bouncer import Bouncer
from harness.identity import provisioner

TITLE = "Vorandel Connector"
# Where a test leaves the screenshots that show what it saw.
SHOTS = TARGET / "test-screenshots"
SHORT_CERTIFICATES = [provisioner("sso", claims={"enableSSHCA": True, "minUserSSHCertDuration": "1m",
                                                  "defaultUserSSHCertDuration": "150s"})]


def spawned(machine, op):
    return [record for record in machine.records("child_spawn") if record["op"] == op]


def wait_for_services(machine, bridges=1, shares=1):
    """Until so many have become ready since the tray's start."""
    def printed(start):
        return sum(record["line"].startswith(start) for record in machine.records("child_output"))

    wait_until(lambda: printed("[bridge] self-test ok") >= bridges and printed(share.READY) >= shares,
               "the services")


def running(machine, verb):
    return processes.find(f"tavrin{machine.suffix} {verb}")


def smbclient(machine, commands):
    [pid] = running(machine, "share")
    password = Path(f"/proc/{pid}/cmdline").read_text().rstrip("\0").split("\0")[-1]
    return share.smbclient(commands, password=password).stdout, password


def ssh(machine, command):
    return machine.run_tool("ssh", bridge.ALIAS, command).stdout


def wait_for_no_services(machine):
    wait_until(lambda: not (running(machine, "bridge") or running(machine, "share")), "the services to end")
    # A process loses its command line before it closes its sockets.
    wait_until(lambda: not (is_listening(bridge.PORT) or is_listening(share.PORT)), "the ports to be free")


def wait_for_no_ssh():
    wait_until(lambda: not processes.find(executable="/usr/bin/ssh"), "every ssh to end")


def test_it_serves_a_running_sandbox_until_it_quits(machine, desktop, organisation, seat):
    seat.add_container()
    tray = machine.start()
    wait_for_services(machine)
    ssh(machine, "touch ~/through-ssh")
    listing, password = smbclient(machine, "ls")
    assert "through-ssh" in listing
    assert len(spawned(machine, "Bridge")) == len(spawned(machine, "Share")) == 1

    desktop.tray_menu("Quit Vorandel Connector")
    desktop.wait_for("Your sandbox keeps running")
    desktop.click("Quit")
    tray.wait(0)
    assert not is_listening(bridge.PORT) and not is_listening(share.PORT)
    wait_for_no_ssh()
    wait_until(lambda: any("unmount" in record["argv"] for record in machine.records("session")), "unmount")

    logs = machine.log_text()
    assert logs.count("using the gateway bearer handed down") >= 2 and password not in logs
    organisation.assert_no_secret_in(logs)


def services_asked_to_stop(machine):
    """Whether the bridge and the share that the tray started have been asked to stop."""
    stopped = {record["pid"] for record in machine.records("stop_requested")}
    children = {record["pid"] for record in machine.records("session") if record["argv"][1:2] in (["bridge"], ["share"])}
    return len(children) == 2 and children <= stopped


@pytest.mark.only("windows")
def test_at_logoff_it_quits_and_stops_its_services_as_a_quit_does(machine, desktop, bouncer):
    bouncer.enroll(machine)
    bouncer.add_container()
    tray = machine.start("menubar", "--at-login")
    wait_for_services(machine)
    # It quits of itself within the limit after which Windows would end it.
    assert machine.end_session("tavrin-tray") == 0
    tray.wait(0)
    assert services_asked_to_stop(machine)
    assert machine.records("quit")
    wait_for_no_services(machine)
    wait_for_no_ssh()


def serve_until_a_renewal_is_held(machine, organisation, seat):
    """The tray serves the sandbox, and the provider has rotated the refresh token of a renewal and holds its
    answer: a child killed meanwhile would leave the spent token in the slot."""
    provider = organisation.provider
    # A renewal comes five seconds after the bearer.
    provider.set(access_token_seconds=60)
    seat.add_container()
    tray = machine.start("menubar")
    wait_for_services(machine)
    rotations = len(provider.issued("refresh_token"))
    provider.set(hold="/token")
    wait_until(lambda: len(provider.issued("refresh_token")) > rotations, "a renewal")
    return tray


def assert_the_rotated_token_is_kept(machine, organisation):
    provider = organisation.provider
    assert organisation.stored_token()["refresh_token"] == provider.issued("refresh_token")[-1]
    assert machine.records("quit")[0]["children_reaped"] is True
    report = json.loads(machine.run("status", "--json").stdout)
    assert report.get("outcome", report.get("state")) == "running", report


@pytest.mark.only("linux")
@pytest.mark.parametrize("end", [signal.SIGTERM, signal.SIGHUP])
def test_a_stop_or_a_hang_up_of_the_tray_quits_it_and_its_children_finish_their_step(machine, desktop,
                                                                                      organisation, seat, end):
    """A `kill`, `systemctl --user stop` and the desktop session's end send them: the tray quits as the user
    would, rather than dying of them with its children killed mid-step."""
    tray = serve_until_a_renewal_is_held(machine, organisation, seat)
    tray.signal(end)
    wait_until(lambda: services_asked_to_stop(machine), "the services to be asked to stop")
    organisation.provider.set(hold=None)
    tray.wait(0)
    assert_the_rotated_token_is_kept(machine, organisation)


@pytest.mark.only("windows")
def test_taskkill_quits_the_tray_and_the_session_s_end_still_reaches_it_as_its_children_finish(machine, desktop,
                                                                                                organisation, seat):
    """Without /F it asks each window of the process to close, and the tray keeps the one that hears the
    session's end for as long as it waits for its children."""
    tray = serve_until_a_renewal_is_held(machine, organisation, seat)
    machine.taskkill(machine.pid_of("menubar"))
    wait_until(lambda: services_asked_to_stop(machine), "the services to be asked to stop")
    ending = machine.start("tavrin-tray", program="tests/wine/end_session").wait_for("asked")
    organisation.provider.set(hold=None)
    # It quits of itself within the limit after which Windows would end it.
    assert int(ending.wait().stdout) == 0
    tray.wait(0)
    assert_the_rotated_token_is_kept(machine, organisation)


def test_it_restarts_a_service_while_minimized_and_takes_all_along_when_killed(machine, desktop, bouncer):
    bouncer.enroll(machine)
    bouncer.add_container()
    tray = machine.start("menubar", "--at-login")
    for bridges in (1, 2, 3):
        wait_for_services(machine, bridges)
        [pid] = running(machine, "bridge")
        os.kill(pid, signal.SIGKILL)
    wait_for_services(machine, 4)
    assert desktop.windows() == {TITLE: True} and len(spawned(machine, "Share")) == 1

    restarts = machine.records("services_restart_scheduled")
    assert [(restart["op"], restart["delay_secs"]) for restart in restarts] == [
        ("Bridge", 2), ("Bridge", 5), ("Bridge", 15)]
    for restart, start in zip(restarts, spawned(machine, "Bridge")[1:]):
        waited = datetime.fromisoformat(start["ts"]) - datetime.fromisoformat(restart["ts"])
        assert waited.total_seconds() > restart["delay_secs"] - 0.1

    # A probe that hangs goes with the rest.
    lists = len(bouncer.started("list"))
    bouncer.fault("list", hold=True)
    desktop.click_tray_icon()
    wait_until(lambda: len(bouncer.started("list")) > lists, "the probe")
    tray.signal(signal.SIGKILL)
    wait_for_no_services(machine)
    wait_for_no_ssh()


def test_start_switch_stop_and_reset(machine, desktop, seat):
    seat.add_container("apricot", state="exited")
    other = seat.add_container("blueberry")
    seat.run_inside("touch /home/dev/in-blueberry", container=other)
    machine.run("bless", "apricot")
    machine.start()
    desktop.click("Start Sandbox")
    wait_for_services(machine)
    assert "in-blueberry" not in ssh(machine, "ls ~")

    # A probe from before the switch answers after it has begun.
    desktop.wait_for("Switch Sandbox")
    lists = len(seat.started("list"))
    seat.fault("list", hold=True)
    desktop.click_tray_icon()
    wait_until(lambda: len(seat.started("list")) > lists, "the probe")
    desktop.click("Switch Sandbox")
    desktop.click("blueberry")
    desktop.wait_for("Choosing sandbox")
    wait_for_no_services(machine)
    seat.fault("list")
    wait_for_services(machine, 2, 2)
    assert "in-blueberry" in ssh(machine, "ls ~") and "in-blueberry" in smbclient(machine, "ls")[0]

    desktop.click("Stop Sandbox")
    desktop.wait_for("Start Sandbox")
    wait_for_no_services(machine)
    assert [container["state"] for container in seat.containers()] == ["running", "exited"]

    seat.fault("start", hold=True)
    desktop.click("Start Sandbox")
    wait_until(lambda: len(seat.started("start")) == 2, "the start")
    desktop.click("Cancel")
    desktop.click("Reset Connector")
    desktop.click("Reset Connector confirm")
    desktop.wait_for_window(TITLE, minimized=True)
    assert [record["argv"][0] for record in spawned(machine, "Action")] == [
        "up", "bless", "down", "up", "logout", "unenroll"]
    assert not (machine.config_dir / "config.toml").exists()


def test_a_day_from_enrolling_to_a_reset(machine, desktop, organisation, seat):
    # Short enough to be renewed after a few seconds.
    organisation.provider.set(access_token_seconds=130)
    machine.provide_tar()
    machine.run("up")
    machine.start()
    wait_for_services(machine)
    ssh(machine, "echo morning >~/diary")
    listing, password = smbclient(machine, "ls")
    assert "diary" in listing

    def renewed():
        links = [update["pid"] for update in seat.events("update_access_token")]
        return len(set(links)) < len(links)

    wait_until(renewed, "a second bearer on one link")
    for pid in seat.pids("link") + seat.pids("data-bridge"):
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGKILL)
    wait_until(lambda: machine.records("bridge_relinked"), "the relink")
    wait_for_services(machine, shares=2)
    assert ssh(machine, "cat ~/diary") == "morning\n"

    def stop():
        desktop.click("Stop Sandbox")
        desktop.wait_for("Start Sandbox")
        wait_for_no_services(machine)

    stop()
    desktop.click("Start Sandbox")
    wait_for_services(machine, 2, 3)
    assert "diary" in smbclient(machine, "ls")[0]
    desktop.tray_menu("Export Logs")
    [export] = wait_until(lambda: not processes.find(".tar.gz") and
                          list(machine.log_dir.glob("exports/*/*.tar.gz")), "the export")
    stop()
    with tarfile.open(export) as archive:
        exported = "".join(archive.extractfile(file).read().decode() for file in archive if file.isfile())
    desktop.click("Reset Connector")
    desktop.click("Reset Connector confirm")
    desktop.wait_for_window(TITLE, minimized=True)

    organisation.assert_no_secret_in(exported, machine.log_text())
    assert password not in exported + machine.log_text() and organisation.stored_token() is None
    assert not [name for name in map(str, snapshot(machine.config_dir))
                if not name.startswith("bridge/") and not name.endswith(".lock")]
    assert "tavrin" not in (machine.home / ".ssh/config").read_text()


@pytest.mark.parametrize("provisioners", [SHORT_CERTIFICATES])
def test_the_sign_in_counts_down_to_its_end_without_a_probe(machine, desktop, organisation):
    host = Bouncer(gateway=True, **organisation.authority.sshd_options())
    host.admit(machine)
    host.add_container()
    organisation.enroll("--gateway", "--host-address", "127.0.0.1")
    machine.start()
    desktop.click("Sign in")
    wait_for_services(machine)

    def probes():
        return [record for record in machine.records("session") if "status" in record["argv"]]

    SHOTS.mkdir(exist_ok=True)
    seen = []
    for name, text in (("2m", "Expires in 2m"), ("1m", "Expires in 1m"), ("expired", "Your sign-in expired")):
        wait_until(lambda: desktop.reads(text), repr(text), seconds=150)
        desktop.screenshot(TITLE).save(SHOTS / f"{machine.target}-sign-in-{name}.png")
        seen.append(len(probes()))
    assert seen[0] == seen[-1]
    assert [record["layout"] for record in machine.records("state")][-1] == "login-expired"
    organisation.assert_no_secret_in(machine.log_text())


def test_children_stopped_during_a_slow_token_rotation_leave_a_token_that_works(machine, desktop, organisation,
                                                                                seat):
    provider = organisation.provider
    # Too short to be handed down, so that each child redeems one of its own.
    provider.set(access_token_seconds=20)
    seat.add_container(state="exited")
    tray = machine.start()
    desktop.wait_for("Start Sandbox")

    def stop_while_the_provider_answers(start, stop):
        """The provider answers five seconds after noting the rotation, the stop lands meanwhile."""
        rotations, requests = len(provider.issued("refresh_token")), len(machine.records("stop_requested"))
        provider.set(slow={"/token": 5})
        start()
        wait_until(lambda: len(provider.issued("refresh_token")) > rotations, "the rotation")
        stop()
        wait_until(lambda: len(machine.records("stop_requested")) > requests, "the request to stop")

    stop_while_the_provider_answers(lambda: desktop.click("Start Sandbox"), lambda: desktop.click("Cancel"))
    assert [record["argv"] for record in spawned(machine, "Action")] == [["up"]]
    wait_until(lambda: [e for e in machine.records("child_exit") if e["op"] == "Action"], "the child's end")
    assert organisation.stored_token()["refresh_token"] == provider.issued("refresh_token")[-1]
    provider.set(slow={})
    wait_until(lambda: not running(machine, "status"), "the probes to end")

    # At quit, the status probe is asked as well.
    def quit():
        desktop.tray_menu("Quit Vorandel Connector")
        desktop.click("Quit")

    stop_while_the_provider_answers(desktop.click_tray_icon, quit)
    tray.wait(0)
    assert machine.records("quit")[0]["children_reaped"] is True
    assert organisation.stored_token()["refresh_token"] == provider.issued("refresh_token")[-1]
    machine.run("up")


def test_on_a_gateway_a_provider_that_is_away_is_what_the_tray_says(machine, desktop, organisation):
    host = Bouncer(gateway=True, **organisation.authority.sshd_options())
    host.admit(machine)
    # Shorter than a bearer must have left to be used, so every probe asks the provider again.
    organisation.provider.set(access_token_seconds=30)
    organisation.sign_in()
    organisation.provider.process.signal(signal.SIGKILL)
    organisation.provider.process.wait(None)
    host.set(bearer_check="grep -q .")
    machine.start()
    wait_until(lambda: machine.records("state"), "the first probe")
    state = machine.records("state")[0]
    assert state["layout"] == "error"
    assert state["detail"].startswith("gateway access-token resolution failed"), state["detail"]

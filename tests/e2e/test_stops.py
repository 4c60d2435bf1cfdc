"""How any command ends at Ctrl-C, a stop or a hang-up: what it shields finishes first, tools that it runs
included, and what it has done it says, and then it ends as an interrupt ends a program, or as asked. A hang-up or Ctrl-C ignored from the
start, as under nohup or in a script's background job, stays ignored. The login's own stops are in test_sign_in."""

import contextlib
import json
import os
import re
import signal
import threading
import time
import tomllib

import pytest

from harness import SCRATCH, processes, snapshot, wait_until
from harness.bridge import Bridge
from harness.identity import ends_as_stopped_there
from harness.provider import DISCOVERY, USER
from harness.share import PASSWORD, READY

# How a process that Ctrl-C has ended looks to its parent: killed by the signal on Linux, and on Windows with
# the console's status, of which Wine passes on the low byte.
INTERRUPTED = {"linux": -signal.SIGINT, "windows": 0xC000013A & 0xFF}
STOPPED = 1

# A stop of each kind, on Linux and on Windows, where Ctrl-C is the console's event and the tray asks through
# an event of the process's own (a closed console ends the process within seconds, and a closed terminal hangs
# up). A held key presses Ctrl-C again and again until the command has ended.
ENDS = {"Ctrl-C": (signal.SIGINT, "0"), "held Ctrl-C": (signal.SIGINT, "0"), "stop": (signal.SIGTERM, "ask"),
        "hang-up": (signal.SIGHUP, None), "closed console": (signal.SIGHUP, "2")}


def stops(machine):
    """Ctrl-C, the tray's stop, and on Linux a closed terminal."""
    return ["Ctrl-C", "stop"] + (["hang-up"] if machine.target == "linux" else [])


def end(machine, process, command, how):
    """Stops the command as a user, the tray, a closed terminal or a closed console does."""
    linux, windows = ENDS[how]
    held = how == "held Ctrl-C"
    if machine.target == "linux":
        process.signal(linux)
        if held:
            threading.Thread(target=press_until_ended, args=(process,), daemon=True).start()
        return
    pid = machine.pid_of(command)
    if windows == "ask":
        machine.run("ask", str(pid), program="tests/driver_child")
        return
    if how == "closed console":
        # Windows ends it once the handler has returned, or when the grace is out; it may end it as it exits.
        assert machine.end_console(pid) in (STOPPED, machine.ended_by_windows)
        return
    machine.run(str(pid), windows, program="tests/wine/console_event")
    if held:
        machine.start(str(pid), windows, "50", program="tests/wine/console_event")


def press_until_ended(process):
    while process.status is None:
        time.sleep(0.05)
        with contextlib.suppress(ProcessLookupError):
            process.signal(signal.SIGINT)


def ended_by(machine, how):
    """The status that the command ends with, as its parent sees it: after a closed console, Windows' own."""
    if "Ctrl-C" in how:
        return INTERRUPTED[machine.target]
    return None if how == "closed console" and machine.target == "windows" else STOPPED


def heard(machine):
    return machine.records("interrupted", "stop_requested")


def status(machine):
    """What the next `status` reports, which a spent token in the slot would make "session_expired"."""
    report = json.loads(machine.run("status", "--json").stdout)
    return report.get("outcome", report.get("state"))


def stop_status_after_the_rotation(machine, organisation, how):
    """The provider has rotated the refresh token and holds its answer when the stop comes."""
    provider = organisation.provider
    machine.keep_logs()
    rotations = len(provider.issued("refresh_token"))
    provider.set(hold="/token")
    probe = machine.start("status", "--json")
    wait_until(lambda: len(provider.issued("refresh_token")) > rotations, "the rotation")
    end(machine, probe, "status", how)
    wait_until(lambda: heard(machine) or probe.status is not None, "the stop to be heard")
    pressed = "Ctrl-C" in how
    if pressed:
        probe.wait_for("Ctrl-C: stopping once the refreshed sign-in is stored (at most")
    assert probe.status is None
    provider.set(hold=None)
    assert probe.wait(INTERRUPTED[machine.target] if pressed else STOPPED).stderr.count("Ctrl-C: stopping") == pressed
    assert organisation.stored_token()["refresh_token"] == provider.issued("refresh_token")[-1]
    assert status(machine) == "not_present"


@pytest.mark.parametrize("how", ["Ctrl-C", "held Ctrl-C", "stop"])
def test_a_stop_between_a_rotation_and_its_store_keeps_the_new_token(machine, organisation, seat, how):
    stop_status_after_the_rotation(machine, organisation, how)


@pytest.mark.only("linux")
def test_a_hang_up_between_a_rotation_and_its_store_keeps_the_new_token(machine, organisation, seat):
    stop_status_after_the_rotation(machine, organisation, "hang-up")


def start_bridge(machine, seat):
    seat.add_container()
    return machine.start("bridge").wait_for("self-test")


@pytest.mark.parametrize("answer, how", [("held", "stop"), ("slow", "Ctrl-C"), ("slow", "closed console")])
def test_a_bridge_stopped_during_a_renewal_waits_only_for_the_redeem_already_sent(machine, organisation, seat,
                                                                                   answer, how):
    """A held answer leaves the redeem in doubt at its time limit, and no retry follows; a slow one is stored, also
    within the seconds that Windows gives a closed console, for which the handler waits."""
    provider = organisation.provider
    # A renewal comes five seconds after the bearer.
    provider.set(access_token_seconds=60)
    machine.keep_logs()
    bridge = start_bridge(machine, seat)
    asked = len(provider.requests("/token"))
    provider.set(**{"held": dict(hold="/token"), "slow": dict(slow={"/token": 3})}[answer])
    wait_until(lambda: len(provider.requests("/token")) > asked, "the renewal")
    sent = len(provider.requests("/token"))
    end(machine, bridge, "bridge", how)
    bridge.wait(ended_by(machine, how))
    provider.set(hold=None, slow={})
    assert len(provider.requests("/token")) == sent
    if answer == "slow":
        assert organisation.stored_token()["refresh_token"] == provider.issued("refresh_token")[-1]
        assert status(machine) == "running"


@pytest.mark.only("windows")
def test_a_logoff_still_reaches_a_bridge_that_taskkill_has_stopped_during_a_renewal(machine, desktop, organisation,
                                                                                   seat):
    """Without /F taskkill asks each window of the process to close, the hidden one that hears the session's end
    among them: it stays, so that a logoff while the rotated token is on its way waits for its store."""
    provider = organisation.provider
    # A renewal comes five seconds after the bearer.
    provider.set(access_token_seconds=60)
    machine.keep_logs()
    bridge = start_bridge(machine, seat)
    rotations = len(provider.issued("refresh_token"))
    provider.set(hold="/token")
    wait_until(lambda: len(provider.issued("refresh_token")) > rotations, "the renewal")
    machine.taskkill(machine.pid_of("bridge"))
    wait_until(lambda: heard(machine), "the stop to be heard")
    ending = machine.start("tavrin-session-end", program="tests/wine/end_session").wait_for("asked")
    provider.set(hold=None)
    assert int(ending.wait().stdout) in (STOPPED, machine.ended_by_windows)  # Windows may end it as it exits.
    bridge.wait(None)
    assert organisation.stored_token()["refresh_token"] == provider.issued("refresh_token")[-1]
    assert status(machine) == "running"


@pytest.mark.parametrize("command", ["bridge", "share", "status"])
def test_ctrl_c_outside_a_shielded_step_ends_a_command_as_an_interrupt(machine, organisation, seat, command):
    """The bridge and the share serve; the status waits for the provider's discovery, which changes nothing."""
    provider = organisation.provider
    machine.keep_logs()
    if command == "bridge":
        process = start_bridge(machine, seat)
    elif command == "share":
        seat.add_container()
        process = machine.start("share", "--password", PASSWORD).wait_for(READY)
    else:
        asked = len(provider.requests(DISCOVERY))
        provider.set(hold=DISCOVERY)
        process = machine.start("status", "--json")
        wait_until(lambda: len(provider.requests(DISCOVERY)) > asked, "the discovery")
    end(machine, process, command, "Ctrl-C")
    assert "Ctrl-C: stopping" not in process.wait(INTERRUPTED[machine.target]).stderr
    assert machine.records("interrupted") and not machine.records("bridge_closed")


@pytest.mark.only("linux")
@pytest.mark.parametrize("command, how", [("status", "Ctrl-C"), ("login", "stop"), ("bridge", "hang-up")])
def test_a_stop_at_a_stalled_keyring_ends_the_command_at_once(machine, organisation, seat, command, how):
    """D-Bus waits 25 s for each of the keyring's answers, several to a call; a stop waits for none of them."""
    seat.add_container()
    organisation.keyring.stall()
    process = machine.start(command)
    wait_until(organisation.keyring.asked, "the keystore check")
    stopped = time.monotonic()
    end(machine, process, command, how)
    ended = process.wait({"Ctrl-C": INTERRUPTED[machine.target], "stop": 1, "hang-up": STOPPED}[how])
    assert time.monotonic() - stopped < 10
    assert command != "login" or "operation cancelled" in ended.stderr


def nohup(machine, *args):
    """Starts tavrin with hang-ups ignored, as `nohup` starts a program."""
    return processes.Process(["nohup", machine.install("tavrin"), *args], env=machine.env, cwd=machine.home)


def hang_up(process):
    """A shell that loses its terminal hangs up every process of the job."""
    os.killpg(process.pid, signal.SIGHUP)


def ignoring_ctrl_c(machine, *args):
    """Starts tavrin with Ctrl-C ignored, as a shell without job control starts a job in the background."""
    return processes.Process(["sh", "-c", 'trap "" INT; exec "$0" "$@"', machine.install("tavrin"), *args],
                             env=machine.env, cwd=machine.home)


@pytest.mark.only("linux")
@pytest.mark.parametrize("start, deaf_to", [(nohup, signal.SIGHUP), (ignoring_ctrl_c, signal.SIGINT)])
def test_a_bridge_started_deaf_to_a_signal_serves_on_after_it(machine, bouncer, start, deaf_to):
    machine.keep_logs()
    bridge = Bridge(machine, bouncer)
    bridge.process = start(machine, "bridge").wait_for("self-test")
    os.killpg(bridge.process.pid, deaf_to)
    assert bridge.ssh("echo serving").stdout == "serving\n"
    assert bridge.process.status is None and not heard(machine)
    bridge.process.signal(signal.SIGTERM)
    bridge.process.wait(STOPPED)


@pytest.mark.only("linux")
def test_nohup_login_waiting_for_the_browser_signs_in_after_a_hang_up(machine, organisation):
    organisation.enroll("--host-address", "127.0.0.1")
    organisation.browser.automatic = False
    machine.keep_logs()
    login = nohup(machine, "login")
    url = organisation.browser.next_url()
    hang_up(login)
    assert "You&rsquo;re signed in" in organisation.browser.visit(url)
    assert f"signed in as {USER}" in login.wait(0).stdout
    assert not heard(machine)


@pytest.mark.only("linux")
@pytest.mark.parametrize("step", ["key generation", "promotion"])
def test_a_hang_up_of_the_job_lets_a_shielded_tool_run_to_its_end(machine, organisation, step):
    """The login ends at its next wait: before the certificate cancelled with the old keys, after it signed
    in with the new ones."""
    provider, keys = organisation.provider, machine.config_dir / "keys"
    organisation.sign_in()
    triple = snapshot(keys)
    machine.keep_logs()
    noted, go = SCRATCH / "noted", SCRATCH / "go"
    os.mkfifo(go)
    tool, words = ("ssh-keygen", "-t") if step == "key generation" else ("ssh-add", "-d")
    machine.fake(tool, f'[[ " $* " == *" {words} "* ]] || exec {tool} "$@"\n'
                       f'echo begun >{noted}; read -r _ <{go}; {tool} "$@"; ended=$?; echo ended >>{noted}; exit $ended')
    login = machine.start("login")
    wait_until(lambda: noted.exists() and noted.read_text() == "begun\n", step)
    hang_up(login)
    wait_until(lambda: heard(machine) or login.status is not None, "the hang-up to be heard")
    # In a thread, so that a tool that the hang-up ended fails the test rather than hanging it.
    threading.Thread(target=go.write_text, args=("\n",), daemon=True).start()
    ends_as_stopped_there(login, keys, triple, signed_in=step == "promotion")
    assert noted.read_text() == "begun\nended\n"
    assert organisation.stored_token()["refresh_token"] == provider.issued("refresh_token")[-1]


def enrollment(machine, request, command):
    """The command's arguments on the machine as it finds it; the command that then works, if it is not
    `status`, and what `status` says after it; and what takes the machine back to where it was."""
    if command == "enroll-cert":  # A first one, at a gateway that the login discovers.
        argv = [command, request.getfixturevalue("organisation").authority.bootstrap_url, "--gateway"]
        return argv, argv, "not_logged_in", ["unenroll"]
    if command == "enroll-key":
        bouncer = request.getfixturevalue("bouncer")
        argv = [command, "--bootstrap", bouncer.bootstrap, "--identity", bouncer.admit(machine)]
        return argv, argv, "not_present", ["unenroll"]
    organisation = request.getfixturevalue("organisation")
    request.getfixturevalue("seat")
    if command == "unenroll":
        return [command], None, "not_present", None
    # Signed out before the wait, the old enrollment takes the next login.
    argv = ["enroll-cert", organisation.authority.bootstrap_url, "--replace", "--yes", "--gateway", "--host-address",
            "127.0.0.1"]
    return argv, ["login"], "not_present", None


def enrollment_files(machine):
    """Without the keys of the sign-in, which a sign-out removes, and the lock files that it leaves."""
    return {folder: {name: data for name, data in snapshot(machine.home / folder).items()
                     if not name.endswith(".lock") and not name.startswith("vorandel/tavrin/keys/")}
            for folder in (".config", ".ssh")}


@pytest.mark.parametrize("command, held", [("enroll-cert", ".config"), ("enroll-cert --replace", ".config"),
                                           ("enroll-key", ".config"), ("enroll-key", ".ssh"),
                                           ("unenroll", ".config"), ("unenroll", ".ssh")])
def test_an_enrollment_stopped_at_a_held_folder_is_left_as_it_was(machine, request, command, held):
    """Another process holds the config folder or ~/.ssh, which the command waits for before it writes or
    removes any file of the enrollment. Stopped there, it leaves them as they were, and the next command works:
    the same one again, a login, or `status`."""
    argv, again, then, back = enrollment(machine, request, command)
    folder = machine.config_dir if held == ".config" else machine.home / held
    folder.mkdir(parents=True, exist_ok=True)
    machine.keep_logs()
    for how in stops(machine):
        before, count = enrollment_files(machine), len(heard(machine))
        holder = machine.start("hold-folder", folder, program="tests/driver_child",
                               input=processes.KEEP_OPEN).wait_for("held")
        process = machine.start(*argv)
        machine.wait_for_lock_wait(process, folder)
        end(machine, process, argv[0], how)
        wait_until(lambda: len(heard(machine)) > count, f"{how} to be heard")
        holder.stdin.close()
        holder.wait()
        process.wait(ended_by(machine, how))
        assert enrollment_files(machine) == before, how
        if again:
            machine.run(*again)
        assert status(machine) == then
        if back:
            machine.run(*back)


def hold_config_folder(machine):
    """As another tavrin does while it replaces a file there, or for ever once Ctrl-Z has stopped it."""
    return machine.start("hold-folder", machine.config_dir, program="tests/driver_child",
                         input=processes.KEEP_OPEN).wait_for("held")


def let_go(holder):
    if holder.status is None:
        holder.stdin.close()
        holder.wait()


def ended_before_the_holder(process, holder, status):
    """Under Wine the output of a process that has ended can stay open while the holder lives."""
    wait_until(lambda: process.status is not None, f"the end of {process.argv}")
    let_go(holder)
    return process.wait(status)


def blessed(machine):
    return tomllib.loads((machine.config_dir / "tavrin.toml").read_text()).get("workspace", {}).get("blessed")


FORGETTING = re.compile(r"Ctrl-C: stopping once tavrin.toml forgets the destroyed container \(at most (\d+) s\)")
STALE = "so tavrin.toml names the destroyed container until the next `tavrin up`\n"


@pytest.mark.parametrize("holder", ["lets go", "holds on"])
def test_a_destroy_stopped_once_the_host_destroyed_the_container_says_so(machine, host, holder):
    """Another process holds the config folder when the stop comes. The command gives it the few seconds that
    the stop line names, says that the container is destroyed, and whether tavrin.toml still names it; then the
    next `up` makes a new container."""
    host.enroll(machine)
    machine.keep_logs()
    for how in stops(machine):
        machine.run("up")
        [container], chosen = host.containers(), blessed(machine)
        holding = hold_config_folder(machine)
        count = len(heard(machine))
        process = machine.start("destroy", "--yes")
        wait_until(lambda: not host.containers(), "the host to destroy the container")
        machine.wait_for_lock_wait(process, machine.config_dir)
        end(machine, process, "destroy", how)
        stopped = time.monotonic()
        if holder == "lets go":
            wait_until(lambda: len(heard(machine)) > count, f"{how} to be heard")
            let_go(holding)
        wait_until(lambda: process.status is not None, "the end of destroy")
        took = time.monotonic() - stopped
        ended_before_the_holder(process, holding, ended_by(machine, how))
        assert f"destroyed {container['name']} ({container['id']})\n" in process.stdout, how
        if holder == "lets go":
            assert (STALE in process.stderr, blessed(machine)) == (False, None), how
        else:
            assert process.stderr.endswith(STALE), how
            # A second after Ctrl-C its line says what is left of the bound; a signal has nobody to tell.
            left = int(FORGETTING.search(process.stderr)[1]) if how == "Ctrl-C" else 2
            assert took < 1 + left + 2, (how, took)
            assert blessed(machine) == chosen
        machine.run("up")
        [made] = host.containers()
        assert made["id"] != container["id"] and blessed(machine) != chosen, how


def test_a_logout_stopped_once_it_has_signed_out_says_what_it_did(machine, organisation):
    """The config folder is held, so the managed ssh-config waits to be emptied when the stop comes."""
    organisation.sign_in()
    machine.keep_logs()
    for how in stops(machine):
        holding = hold_config_folder(machine)
        process = machine.start("logout")
        machine.wait_for_lock_wait(process, machine.config_dir)
        end(machine, process, "logout", how)
        printed = ended_before_the_holder(process, holding, ended_by(machine, how)).stdout
        assert printed.count("  removed: ") == 3 and printed.endswith("signed out\n"), how
        assert "emptied" not in printed and organisation.stored_token() is None, how
        machine.run("login")

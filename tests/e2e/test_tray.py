"""The tray application on a desktop, without a sandbox to reach."""

import signal

import pytest

from harness import SCRATCH, wait_until, write_file

TITLE = "Vorandel Connector"
RED_DOT = (255, 59, 48)
PERSONALIZE = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"


def enroll_with_a_host_that_is_away(machine):
    key = machine.home / ".ssh/id_ed25519"
    write_file(machine.config_dir / "tavrin.toml",
               'auth_mode = "key"\n[key]\nhost_address = "127.0.0.1"\nhost_user = "quandel"\n'
               f"identity_file = '{machine.native(key)}'\nalias = \"tavrin-host\"\n")


def test_the_window_the_icon_and_the_menu(machine, desktop):
    enroll_with_a_host_that_is_away(machine)
    machine.provide_tar()
    opened = SCRATCH / "opened"
    machine.fake("xdg-open" if machine.target == "linux" else "explorer", f'echo "$@" >{opened}')
    tray = machine.start()
    desktop.wait_for("Couldn't reach your sandbox")
    wait_until(lambda: (icon := desktop.tray_icon()) and RED_DOT in icon[0], "the red dot")

    # Closing only minimizes, and the retries go on.
    desktop.close(TITLE)
    desktop.wait_for_window(TITLE, minimized=True)
    probes = len(machine.records("state"))
    wait_until(lambda: len(machine.records("state")) > probes, "another probe")
    desktop.click_tray_icon()
    desktop.wait_for_window(TITLE)

    for wanted in (True, False):
        desktop.tray_menu("Start at login")
        wait_until(lambda: machine.starts_at_login() == wanted, "the login item")

    desktop.tray_menu("Export Logs")
    wait_until(lambda: opened.exists() and "tavrin-export-" in opened.read_text(), "the export")
    assert list(machine.log_dir.glob("exports/*/*.tar.gz"))

    desktop.tray_menu("Quit Vorandel Connector")
    desktop.click("Cancel")
    wait_until(lambda: not desktop.find("Your sandbox keeps running"), "the dialog to close")
    desktop.tray_menu("Quit Vorandel Connector")
    desktop.wait_for("Your sandbox keeps running")
    desktop.click("Quit")
    tray.wait(0)
    assert machine.records("quit")[0]["children_reaped"] is True
    wait_until(lambda: not desktop.tray_icon(), "the icon to go")


def test_a_second_start_leaves_one_tray_and_shows_its_window(machine, desktop):
    enroll_with_a_host_that_is_away(machine)
    machine.start("menubar", "--at-login")
    desktop.wait_for_window(TITLE, minimized=True)
    _, place = wait_until(desktop.tray_icon, "the icon")
    machine.run("menubar")
    if machine.target == "windows":
        desktop.wait_for_window(TITLE)
    # A second icon would move the middle of what the panel shows.
    assert desktop.tray_icon()[1] == place and list(desktop.windows()) == [TITLE]


@pytest.mark.only("windows")
def test_the_windowless_twin_starts_the_tray_and_is_what_starts_at_login(machine, desktop):
    enroll_with_a_host_that_is_away(machine)
    machine.install("tavrin")
    # Not waited for: under Wine the tray it starts holds on to its output.
    machine.start("menubar", program="tavrinw")
    desktop.wait_for_window(TITLE)
    desktop.tray_menu("Start at login")
    wait_until(machine.starts_at_login, "the login item")
    run_key = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
    assert "tavrinw.exe\" menubar --at-login" in machine.wine("reg", "query", run_key).stdout


@pytest.mark.only("windows")
def test_the_windowless_twin_says_which_program_it_cannot_start(machine, desktop):
    twin = machine.start("menubar", program="tavrinw")  # with no tavrin.exe beside it
    desktop.wait_for_window(TITLE)
    desktop.wait_for("could not start " + machine.native(machine.programs / "tavrin.exe"))
    desktop.close(TITLE)
    twin.wait(status=2)  # ERROR_FILE_NOT_FOUND


def test_at_login_it_waits_minimized_until_the_wizard_hands_over(machine, desktop):
    machine.start("menubar", "--at-login", "--theme", "dark")
    desktop.wait_for_window(TITLE, minimized=True)
    wait_until(desktop.tray_icon, "the icon")

    flag = write_file(machine.config_dir / "runtime/wizard-handoff", "")
    desktop.wait_for("Not set up yet")
    assert not flag.exists()
    assert desktop.screenshot(TITLE).getpixel((4, 4)) == (30, 30, 30)

    def wizards():
        return [record["argv"][1:] for record in machine.records("session") if "wizard" in record["argv"]]

    assert wizards() == []
    desktop.click("Set Up Connector")
    assert wait_until(wizards, "the wizard") == [["wizard", "--theme", "dark"]]


def test_a_hand_off_from_before_its_start_brings_it_forward(machine, desktop):
    write_file(machine.config_dir / "runtime/wizard-handoff", "")
    machine.start("menubar", "--at-login")
    desktop.wait_for("Set Up Connector")
    assert desktop.windows() == {TITLE: False}


@pytest.mark.only("windows")
def test_the_look_follows_the_system(machine, desktop):
    enroll_with_a_host_that_is_away(machine)
    machine.start()
    desktop.wait_for_window(TITLE)
    for light, background in (("0", (30, 30, 30)), ("1", (255, 255, 255))):
        machine.wine("reg", "add", PERSONALIZE, "/v", "AppsUseLightTheme", "/t", "REG_DWORD", "/d", light, "/f")
        wait_until(lambda: desktop.screenshot(TITLE).getpixel((4, 4)) == background, "the look")


@pytest.mark.only("linux")
def test_the_icon_returns_with_the_panel(machine, desktop):
    machine.start("menubar", "--at-login")
    wait_until(desktop.tray_icon, "the icon")
    desktop.panel.signal(signal.SIGKILL)
    wait_until(lambda: not desktop.tray_icon(), "the icon to go")
    desktop.start_panel()
    wait_until(desktop.tray_icon, "the icon")


def test_without_a_display_it_fails_with_its_error(machine):
    result = machine.run("menubar", status=1)
    assert "error: menubar failed: could not " in result.stderr
    assert machine.records("gui_error")[0]["failed_surface"] == "menubar"


def test_a_hand_off_flag_that_cannot_be_removed_counts_once(machine, desktop):
    (machine.config_dir / "runtime/wizard-handoff").mkdir(parents=True)
    machine.start("menubar", "--at-login")
    desktop.wait_for("Set Up Connector")
    desktop.close(TITLE)
    desktop.wait_for_window(TITLE, minimized=True)
    # Each change of the login item takes a frame of its own, and the flag is looked at in each.
    for wanted in (True, False):
        desktop.tray_menu("Start at login")
        wait_until(lambda: machine.starts_at_login() == wanted, "the login item")
    assert desktop.windows() == {TITLE: True}
    assert len(machine.records("handoff_flag_stuck")) == 1

"""The setup wizard, by real clicks and typing."""

import pytest

from harness import SCRATCH, processes, wait_until
from harness.identity import provisioner
from harness.sshd import generate_key


def open_form(desktop, card):
    desktop.wait_for("Works with")
    desktop.press("Return")
    desktop.click(card)
    desktop.click("Next")


def children(machine, command):
    return [record["argv"][1:] for record in machine.records("session") if command in record["argv"]]


def test_a_first_run_leads_from_a_key_to_a_connected_tray(machine, desktop, bouncer):
    generate_key(machine.home / ".ssh/deploy")
    key = bouncer.admit(machine)
    bouncer.add_container(state="exited")
    if machine.target == "linux":
        key.chmod(0o644)
    machine.start()

    open_form(desktop, "Connect with an SSH key")
    desktop.wait_for("Bootstrap string")
    desktop.press("Tab")
    desktop.type(bouncer.bootstrap)
    desktop.press("Return")
    if machine.target == "linux":
        desktop.click("Fix and continue")

    desktop.wait_for("Start Sandbox")
    assert key.stat().st_mode & 0o077 == 0
    assert "id_ed25519" in (machine.config_dir / "tavrin.toml").read_text()
    assert machine.starts_at_login()
    assert len(children(machine, "wizard")) == 1


@pytest.mark.parametrize("provisioners", [[provisioner("Employees", "confidential"), provisioner("Contractors")]])
def test_a_refused_sign_in_can_be_tried_again(machine, desktop, organisation):
    with open(SCRATCH / "browser/xdg-open", "a") as browser:
        browser.write("exec sleep 4321\n")
    organisation.provider.announce_gateway("127.0.0.1")
    organisation.provider.set(deny=True)
    wizard = machine.start("wizard")

    open_form(desktop, "Recommended")
    desktop.copy(organisation.authority.bootstrap_url + "\n")
    x, y = desktop.wait_for("Advanced")
    desktop.click_at(x + 250, y - 42, button=3)
    desktop.click("Paste")
    desktop.press("Return")
    desktop.click("Contractors")
    desktop.wait_for("The user said no")

    organisation.provider.set(deny=False)
    desktop.click("Sign in")
    desktop.click("Contractors")
    desktop.click("Close and Continue to Connector")
    wait_until(lambda: wizard.status == 0, "the wizard to end")

    assert 'default_provisioner = "Contractors"' in (machine.config_dir / "config.toml").read_text()
    assert len(children(machine, "enroll-cert")) == 1
    assert organisation.stored_token()
    assert (machine.config_dir / "runtime/wizard-handoff").exists()
    assert len(processes.find("sleep 4321")) == 2

    # The next wizard offers to undo all this.
    machine.start("wizard")
    desktop.click("Continue")
    desktop.click("Remove and continue")
    desktop.wait_for("How do you want to authenticate")
    assert not organisation.stored_token() and not (machine.config_dir / "config.toml").exists()


def test_a_key_is_browsed_for_and_a_pasted_option_is_only_a_value(machine, desktop):
    key = generate_key(machine.home / "elsewhere/wörk key")
    machine.start("wizard", env={"PATH": str(machine.programs)} if machine.target == "linux" else None)
    open_form(desktop, "Connect with an SSH key")
    if machine.target == "linux":
        browse = desktop.wait_for("Browse")  # It cannot be read while the pointer is on it.
        desktop.click_at(*browse)
        desktop.wait_for("needs zenity")
        machine.fake("zenity", f"echo '{key}'")
        desktop.click_at(*browse)
    else:
        (machine.home / "Desktop").mkdir(exist_ok=True)  # The dialog's tree of folders starts there.
        desktop.click("Browse")
        desktop.wait_for_window("Open")
        desktop.copy(machine.native(key))
        desktop.press("ctrl+v", "Return")
    wait_until(lambda: desktop.find("Bootstrap string") and not desktop.find("select a key"), "the choice")

    x, y = desktop.wait_for("Bootstrap string")
    desktop.click_at(x, y + 28)
    desktop.type("--help")
    desktop.press("Return")
    desktop.wait_for("enroll-key failed")
    assert children(machine, "enroll-key")[0][-2:] == ["--identity", machine.native(key)]

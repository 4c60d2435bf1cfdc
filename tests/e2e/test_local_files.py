import shutil

import pytest

from harness import SCRATCH, processes, snapshot, write_file

INCLUDE = "Include ~/.config/vorandel/tavrin/tavrin-ssh.conf\n"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
APPROVAL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"


def start(machine, *args):
    return machine.start(*args, program="tests/driver_config")


def run(machine, *args, status=0):
    return start(machine, *args).wait(status)


def ssh_settings(machine, host):
    return dict(line.split(" ", 1) for line in machine.run_tool("ssh", "-G", host).stdout.splitlines())


@pytest.mark.parametrize("account", ["O'Brien é"])
def test_the_managed_config_joins_a_linked_user_config_and_disturbs_nothing(machine):
    real = write_file(machine.home / "dotfiles/ssh", "Host other\r\n  Port 7\r\n", 0o600)
    link = machine.home / ".ssh/config"
    link.parent.mkdir()
    link.symlink_to("../dotfiles/ssh")
    other = ssh_settings(machine, "other")

    run(machine, "install", "dev.test", "#d'arc")
    bouncer = ssh_settings(machine, "tavrin-bouncer")
    assert (bouncer["hostname"], bouncer["port"], bouncer["user"]) == ("dev.test", "2222", "#d'arc")
    # Written with forward slashes, which every release of OpenSSH for Windows reads alike.
    key = machine.native(machine.config_dir / "keys/id_ed25519_quandel")
    assert bouncer["identityfile"] == key.replace("\\", "/")
    assert ssh_settings(machine, "dev.test")["port"] == "22"
    assert ssh_settings(machine, "tavrin-59")["port"] == "2259"
    assert ssh_settings(machine, "other") == other
    assert link.is_symlink() and real.stat().st_mode & 0o077 == 0
    assert snapshot(real.parent) == {"ssh": f"{INCLUDE}\nHost other\n  Port 7\n".encode()}
    assert [*snapshot(link.parent), *snapshot(machine.config_dir)] == ["config", "tavrin-ssh.conf"]
    # Private as a key, which is also what Windows OpenSSH asks of a file that it includes.
    assert (machine.config_dir / "tavrin-ssh.conf").stat().st_mode & 0o777 == machine.private_mode

    before = snapshot(machine.home)
    run(machine, "install", "dev.test", "#d'arc")
    run(machine, "install", "*", "quandel", status=1)
    assert snapshot(machine.home) == before


@pytest.mark.only("linux")
def test_the_user_config_is_created_private_also_behind_a_dangling_link_and_keeps_its_mode(machine):
    config, real = machine.home / ".ssh/config", machine.home / "real"

    def installed_mode():
        run(machine, "install", "dev.test", "quandel")
        assert config.read_text() == INCLUDE
        return config.stat().st_mode & 0o777

    assert installed_mode() == 0o600
    config.unlink()
    config.symlink_to(real)
    assert installed_mode() == 0o600
    write_file(real, "", 0o440)
    assert installed_mode() == 0o440 and config.is_symlink()


def test_a_reader_always_parses_what_two_writers_save(machine):
    selectors = ["short", "long" * 500]
    run(machine, "bless", "short", "1")
    reader = start(machine, "watch").wait_for("short")
    for writer in [start(machine, "bless", selector, "1000") for selector in selectors]:
        writer.wait()
    run(machine, "bless", "last", "1")
    assert set(reader.wait().stdout.split()) == {*selectors, "last"}


def test_recording_the_provisioner_keeps_the_profile_and_stays_inside_the_home_folder(machine):
    head = 'schema_version = 1\nservice_url = "https://ca"\n'
    tail = 'tls_trust_mode = "system"\n\n[host]\naddress = "h"\nuser = "u"\nport = 2\n'
    assert "re-run enroll" in run(machine, "provisioner", "sso", status=1).stderr
    write_file(machine.config_dir / "config.toml", head + tail)
    run(machine, "provisioner", "sso")
    recorded = {"config.toml": f'{head}default_provisioner = "sso"\n{tail}'.encode()}
    assert snapshot(machine.config_dir) == recorded

    if machine.target == "linux":
        machine.config_dir.symlink_to(shutil.move(machine.config_dir, SCRATCH / "elsewhere"))
        assert "no on-disk state was changed" in run(machine, "provisioner", "x", status=1).stderr
        assert snapshot(machine.config_dir) == recorded


class RunKey:
    def __init__(self, machine):
        self.wine = machine.wine

    def read(self):
        return self.wine("reg", "query", RUN_KEY, "/v", "VorandelConnector").stdout

    def switch_off(self):
        self.wine("reg", "add", APPROVAL_KEY, "/v", "VorandelConnector", "/t", "REG_BINARY",
                  "/d", "030000001122334455667788", "/f")


class DesktopEntry:
    def __init__(self, machine):
        self.file = machine.home / ".config/autostart/VorandelConnector.desktop"

    def read(self):
        return self.file.read_text()

    def switch_off(self):
        self.file.write_text(self.read() + "Hidden=true\n")


def test_the_login_item_follows_the_executable_and_obeys_the_system_settings(machine):
    item = (RunKey if machine.target == "windows" else DesktopEntry)(machine)

    def autostart(action, folder="first place"):
        machine.programs = machine.home / folder
        machine.programs.mkdir(parents=True, exist_ok=True)
        result = run(machine, "autostart", action)
        return (result.stdout + result.stderr).splitlines()

    def starts_from(folder):
        program = machine.native(machine.home / folder / f"driver_config{machine.suffix}")
        return f'"{program}" menubar --at-login' in item.read()

    assert autostart("refresh") == ["enabled false"]
    assert autostart("register") == ["enabled true"] and starts_from("first place")
    assert autostart("refresh", "target/build") == ["enabled true"] and starts_from("first place")
    assert autostart("refresh", "moved") == ["enabled true"] and starts_from("moved")
    item.switch_off()
    assert autostart("refresh") == ["enabled false"] and starts_from("moved")
    state, note = autostart("register", "target/build")
    assert state == "enabled true" and "development build" in note
    assert autostart("disable") == ["removed true", "enabled false"]
    assert autostart("disable") == ["removed false", "enabled false"]


# Each step that a replacement takes on its files or their folder.
REPLACEMENT_STEPS = ["mkdir", "openat", "flock", "write", "fsync", "fchmod", "close", "unlink",
                     "rename"]


@pytest.mark.only("linux")
@pytest.mark.parametrize("fault", ["signal=KILL", "error=EIO"])
def test_a_replacement_cut_at_any_step_leaves_each_file_old_or_new(machine, fault):
    user_config = write_file(machine.home / ".ssh/config", "Host other\n  Port 7\n", 0o600)
    state = machine.config_dir / "tavrin.toml"
    run(machine, "bless", "old", "1")
    managed = machine.config_dir / "tavrin-ssh.conf"
    files = [user_config, state, managed]
    old = {path: path.read_bytes() if path.exists() else None for path in files}
    run(machine, "install", "dev.test", "quandel")
    run(machine, "bless", "new", "1")
    new = {path: path.read_bytes() for path in files}

    watched = [arg for path in files for arg in ("-P", path, "-P", f"{path}.tavrin-tmp")]
    watched += ["-P", machine.config_dir, "-P", user_config.parent]
    env = machine.env | {"ASAN_OPTIONS": "detect_leaks=0"}  # LeakSanitizer cannot run under ptrace.
    driver = machine.install("tests/driver_config")
    cut = 0
    # Once a file is flushed, a failure to close it loses nothing.
    for step in [step for step in REPLACEMENT_STEPS if step != "close" or "KILL" in fault]:
        for occurrence in range(1, 5):
            for path, content in old.items():
                if content is None:
                    path.unlink(missing_ok=True)
                else:
                    write_file(path, content, 0o600)
            trace = SCRATCH / "trace"
            command = ["strace", "-f", "-qq", "-o", trace, "-e", f"trace={step}",
                       "-e", f"inject={step}:{fault}:when={occurrence}", *watched, driver]
            for args in (["install", "dev.test", "quandel"], ["bless", "new", "1"]):
                result = processes.Process([*command, *args], env=env, cwd=machine.home).wait(None)
                injected = "INJECTED" in trace.read_text() or result.status == -9
                cut += injected
                assert result.status == (0 if not injected else -9 if "KILL" in fault else 1), \
                    f"{args[0]} with a fault at {step} #{occurrence}: {trace.read_text()}"
                if result.status == 1:
                    assert result.stderr.startswith("error: ") and "(os error 5)" in result.stderr
            for path in files:
                assert (path.read_bytes() if path.exists() else None) in (old[path], new[path]), \
                    f"{path.name} after a fault at {step} #{occurrence}"
    assert cut > 10


@pytest.mark.only("linux")
def test_every_file_in_config_text_is_read_back_intact(machine):
    profiles = {"windows": [r"\\server\home\me", r"C:\Users\'t Hooft", r"C:\Users\O'Brien"],
                "posix": [r"/home/O\'Brien", "/home/a\\\\b c\\", "/home/'t Hooft"]}
    for style, homes in profiles.items():
        for home in homes:
            separator = "\\" if style == "windows" else "/"
            key = separator.join([home, ".ssh", "id_ed25519"])
            quoted = run(machine, "config-path", style, key).stdout.strip()
            config = write_file(machine.home / "conf", f"Host box\n    IdentityFile {quoted}\n"
                                                       f"    CertificateFile {quoted}\n")
            settings = dict(line.split(" ", 1) for line in
                            machine.run_tool("ssh", "-G", "-F", config, "box").stdout.splitlines())
            read_back = key.replace("\\", "/") if style == "windows" else key
            assert (settings["identityfile"], settings["certificatefile"]) == (read_back, read_back)


def test_an_empty_setting_is_no_setting(machine):
    folder = machine.home / "empty"
    folder.mkdir()
    machine.run("status", env={"TAVRIN_LOG_DIR": ""}, cwd=folder)
    assert list(folder.iterdir()) == []


@pytest.mark.only("linux")
def test_without_a_home_folder_status_fails_in_one_line(machine):
    result = machine.run("status", env={"HOME": ""}, status=1)
    assert result.stderr == "error: could not resolve $HOME for tavrin config directory\n"
    assert not result.stdout

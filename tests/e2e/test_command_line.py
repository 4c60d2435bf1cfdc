import json
import re

from harness import SCRATCH, write_file

COMMANDS = """enroll-cert enroll-key unenroll login renew logout up down destroy status bless bridge
menubar wizard connect-claude setup-codex check-codex share mount unmount help""".split()

# A drive that is no letter fails before anything is touched.
FAILING_MOUNT = ["mount", "--password", "hunter2hunter2", "--drive", "7"]


def header_of(log):
    return json.loads(log.read_text().splitlines()[0])


def test_a_usage_error_has_status_2_and_opens_no_log(machine):
    log = SCRATCH / "log"
    for line in ["mount", "up --json --json", "up --json=true", "bridge --port 0x50",
                 "bless x --show", "status --gitversion", "up /json", "wizard --theme Dark"]:
        result = machine.run("--log-file", log, *line.split(), status=2)
        assert result.stdout == "" and result.stderr.startswith("error: ")
        assert f"Usage: tavrin{machine.suffix} {line.split()[0]} [OPTIONS]" in result.stderr
    assert not log.exists() and not machine.log_dir.exists()


def test_help_and_versions_run_no_command_and_open_no_log(machine):
    log = SCRATCH / "log"
    assert machine.run("--version").output == b"tavrin 0.1.0\n"
    assert re.findall(r"^  ([a-z][a-z-]+) ", machine.run("--help").stdout, re.M) == COMMANDS
    commit = machine.run("--gitversion", "--log-file", log, "status")
    assert re.fullmatch(r"[0-9a-f]{12}\n", commit.stdout) and commit.stderr == ""
    assert not log.exists() and not machine.log_dir.exists()


def test_a_named_log_begins_with_the_header_hides_the_password_and_is_never_overwritten(machine):
    log = SCRATCH / "log é"
    machine.run(*FAILING_MOUNT, "--log-file", log, status=1)
    header, written = header_of(log), log.read_bytes()
    assert (header["event"], header["surface"]) == ("session", "mount")
    assert header["config"] == {"cert": False, "enrolled": False}
    assert header["git_commit"] == machine.run("--gitversion").stdout.strip()
    assert list(header) == sorted(header) and b"hunter2" not in written

    again = machine.run(*FAILING_MOUNT, "--log-file", log, status=1)
    assert again.stderr.startswith("error: ") and machine.native(log) in again.stderr
    assert log.read_bytes() == written and not machine.log_dir.exists()


def test_the_header_sums_the_enrollment_up(machine):
    def summary(name, state):
        write_file(machine.config_dir / "tavrin.toml", state)
        machine.run(*FAILING_MOUNT, "--log-file", SCRATCH / name, status=1)
        return header_of(SCRATCH / name)["config"]

    write_file(machine.config_dir / "keys/id_ed25519_quandel-cert.pub", "")
    assert summary("whole", """
        auth_mode = "key"
        key = { host_address = "k", host_user = "u", identity_file = "i", alias = "a" }
        gateway = { enabled = true, host_address = "g", host_user = "g" }
        workspace.blessed = "ws-hunter2hunter2"
    """) == {"auth_mode": "Key", "blessed": "ws-[redacted]", "cert": True,
             "configured_host_address": "k", "gateway": True, "host_user": "u"}
    assert summary("damaged", "")["config_error"].endswith("missing field `auth_mode`")


def test_a_command_tells_a_damaged_enrollment_from_other_failures(machine):
    hint = "\n\nhint: run `tavrin enroll-cert <bootstrap-url> --host-address <addr>` first.\n"
    cases = [
        ({}, "error reading config: not enrolled"),
        ({"config.toml": "", "tavrin.toml": "auth_mode = ["}, "error reading config: could not read tavrin.toml: "),
        ({"config.toml": "schema_version = ["}, "error reading config: could not parse "),
        ({"config.toml": b"\xff"}, "error: "),
    ]
    for files, start in cases:
        for name, content in files.items():
            write_file(machine.config_dir / name, content)
        failed = machine.run("down", status=1).stderr
        assert failed.startswith(start) and (hint in failed) == start.startswith("error reading"), failed
        for name in files:
            (machine.config_dir / name).unlink()

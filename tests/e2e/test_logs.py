import json
import os
import time

import pytest

from harness import processes, write_file
from harness.processes import KEEP_OPEN


@pytest.fixture
def logs(machine):
    machine.env["TAVRIN_LOG_DIR"] = machine.native(machine.log_dir)
    return machine.log_dir


def start(machine, action, **options):
    return machine.start(action, program="tests/driver_log", **options)


def aged(path, days):
    os.utime(path, (time.time() - days * 86400,) * 2)
    return path


def segment(logs, number, size=1):
    return write_file(logs / f"tavrin-2024-05-01-up-1-abcdef.{number}.jsonl", bytes(size))


def test_the_sweep_removes_only_what_is_ours_and_idle(machine, logs):
    start(machine, "hold", input=KEEP_OPEN).wait_for("started")
    [live] = logs.iterdir()
    exports = [write_file(logs / f"exports/tavrin-export-2024050{day}T000000-abcdef/{name}", "")
               for day, name in enumerate(["notes.txt", *[".spool"] * 4])]
    doomed = [aged(segment(logs, 0), 8), aged(segment(logs, 1, 30 << 20), 2), exports[1].parent]
    spared = [aged(live, 30), aged(write_file(logs / "notes.jsonl", ""), 30),
              aged(segment(logs, 2, 30 << 20), 1), exports[0], *exports[2:]]

    start(machine, "sweep").wait()
    assert [path for path in doomed + spared if path.exists()] == spared

    too_soon = aged(segment(logs, 0), 8)
    start(machine, "sweep").wait()
    assert too_soon.exists()


def test_real_tar_unpacks_an_export(machine, logs):
    machine.provide_tar()
    old = write_file(segment(logs, 0), "old\n")
    os.utime(old, (0, 1.5))
    write_file(logs / "notes.jsonl", "foreign")

    name = start(machine, "export").wait().stdout.strip()
    [archive] = logs.glob("exports/*/*")
    assert archive.name == name
    text = processes.run(["tar", "-xzOf", archive]).stdout
    assert text.startswith('\n\n{"mtime":"1970-01-01T00:00:01.500+00:00","name":"' + old.name +
                           '","snapshot_bytes":4,"tavrin_export":"file"}\n\nold\n')
    assert '"password":"[redacted]"' in text and "foreign" not in text


def test_an_export_stays_uncompressed_when_tar_fails(machine, logs):
    machine.fake("tar", "exit 1")
    name = start(machine, "export").wait().stdout.strip()
    assert name.endswith(".jsonl") and [path.name for path in logs.glob("exports/*/*")] == [name]


def test_a_panic_leaves_its_record(machine, logs):
    result = start(machine, "panic", env={"TAVRIN_BACKTRACE": "1"}).wait(status=101)
    assert result.stderr.startswith("[identity] started password=[redacted]\ntavrin panicked at ")
    [log] = logs.iterdir()
    record = json.loads(log.read_text().splitlines()[-1])
    assert (record["event"], record["payload"]) == ("panic", "lost [redacted]")
    assert "driver_log" in record["backtrace"]

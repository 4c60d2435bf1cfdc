"""What a window's process starts: what ends with it, and what does not."""

import signal

from harness import SCRATCH, SYSTEM_PATH, processes, wait_until, write_file

URL = "https://console.example.com/workspaces?a=1&b=2"


def test_only_what_broke_away_survives_a_kill(machine):
    opened = SCRATCH / "opened"
    browser = write_file(SCRATCH / "browser/xdg-open", f'#!/bin/sh\necho "$1" >{opened}\n', 0o755)
    machine.fake("attached", "exec sleep 1001")
    machine.fake("independent", "exec sleep 1002")
    path = f"{browser.parent}:{machine.programs}:{SYSTEM_PATH}"
    parent = machine.start(URL, program="tests/driver_launch", env={"PATH": path})
    wait_until(lambda: processes.find("sleep 1001") and processes.find("sleep 1002"), "the children")

    parent.signal(signal.SIGKILL)
    wait_until(lambda: not processes.find("sleep 1001"), "the attached child to end")
    assert wait_until(lambda: opened.exists() and opened.read_text(), "the browser") == URL + "\n"
    assert processes.find("sleep 1002")

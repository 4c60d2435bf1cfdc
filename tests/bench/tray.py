"""The tray application: how soon it appears, and what it takes while a sandbox runs."""

import signal
import statistics
import time

from bench import Figure, cpu_percent, machine_and_host, rss_megabytes
from harness import wait_until
from harness.desktop import HEIGHT, WIDTH, Desktop

DARK_BACKGROUND = (30, 30, 30)


def first_frame_milliseconds(machine, desktop):
    def painted():
        colours = desktop.screenshot().resize((WIDTH // 20, HEIGHT // 20), resample=0).getdata()
        return list(colours).count(DARK_BACKGROUND) > 20

    wait_until(lambda: not painted(), "an empty screen")
    start = time.perf_counter()
    tray = machine.start("menubar", "--theme", "dark")
    wait_until(painted, "the first frame")
    taken = (time.perf_counter() - start) * 1000
    tray.signal(signal.SIGKILL)
    tray.wait(None)
    return taken


def measure():
    machine, host = machine_and_host()
    desktop = Desktop()
    machine.env.update(desktop.env)
    host.enroll(machine)
    host.add_container()
    first_frames = [first_frame_milliseconds(machine, desktop) for _ in range(7)]
    yield Figure("tray_first_frame_ms", statistics.median(first_frames), at_most=300)

    tray = machine.start()
    wait_until(lambda: all(line in machine.log_text() for line in ("[share] ready", "self-test ok")),
               "the services")
    desktop.wait_for("Browse Files")
    yield Figure("tray_idle_cpu_percent", cpu_percent(tray.pid, seconds=15), at_most=0.2)
    yield Figure("tray_idle_rss_mb", rss_megabytes(tray.pid), at_most=45)

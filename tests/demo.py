"""`./dev demo`: from enrolling to a shell in the container, against the test host.

All of it runs in throw-away namespaces with a home folder of their own.
"""

import shlex
import subprocess
import sys

from harness import TARGET
from harness.bouncer import Bouncer
from harness.bridge import ALIAS
from harness.isolation import run_isolated
from harness.machine import LinuxMachine

GREETING = 'echo "Hello from $(id -un)@$(hostname), through the bridge."'


def announce(purpose, *argv):
    bold, plain = ("\033[1m", "\033[0m") if sys.stdout.isatty() else ("", "")
    print(f"\n# {purpose}\n{bold}$ {shlex.join(map(str, argv))}{plain}", flush=True)


def show(machine, purpose, *args, until=None):
    """Runs a command of tavrin to its end, or until it has printed that text."""
    announce(purpose, "tavrin", *args)
    process = machine.start(*args)
    try:
        process.wait_for(until) if until else process.wait()
    finally:
        print(process.stderr + process.stdout, end="", flush=True)


def open_shell(machine):
    if sys.stdin.isatty() and sys.stdout.isatty():
        argv = ["ssh", "-t", ALIAS]
        announce("A shell in the container. `exit` ends the demo.", *argv)
        # A shell ends with the status of its last command; only 255 is ssh's own failure.
        return subprocess.run(argv, env=machine.env).returncode != 255
    argv = ["ssh", ALIAS, GREETING]
    announce("Run a command in the container.", *argv)
    return subprocess.run(argv, env=machine.env, stdin=subprocess.DEVNULL).returncode == 0


def demo(build):
    machine, host = LinuxMachine("dev", build), Bouncer(build=build)
    print(f"A test host is listening on {host.sshd.address}, in a network of its own.")
    show(machine, "Enroll this machine.",
         "enroll-key", "--bootstrap", host.bootstrap, "--identity", host.admit(machine))
    show(machine, "Start a container.", "up")
    show(machine, "Open the local SSH endpoint.", "bridge", until="self-test")
    return open_shell(machine)


if __name__ == "__main__":
    sys.exit(0 if run_isolated(lambda: demo(TARGET / sys.argv[1])) else 1)

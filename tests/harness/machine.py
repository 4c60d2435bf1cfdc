"""The user's PC. Both targets look the same to a test, and its paths are Linux paths on both."""

import ctypes
import fcntl
import json
import os
import shlex
import shutil
import signal
import struct
import subprocess
from pathlib import Path

from harness import LINUX_BUILD, SCRATCH, SYSTEM_PATH, TARGET, WINE, processes, wait_until, write_file
from harness.isolation import mount, set_home

SANITIZER_OPTIONS = f"log_path={SCRATCH}/sanitizer:exitcode=99"


class Machine:
    """`home`, `local_data` and `temp` are the user's folders; `env` is what programs start with."""

    build: Path
    suffix = ""

    def __init__(self, home, local_data, temp, programs):
        self.home, self.local_data, self.temp, self.programs = home, local_data, temp, programs
        self.config_dir = home / ".config/vorandel/tavrin"
        self.log_dir = local_data / "Vorandel/tavrin/logs"
        set_home(home)
        for folder in (temp, programs):
            folder.mkdir(parents=True, exist_ok=True)
        self.env = dict(os.environ, ASAN_OPTIONS=SANITIZER_OPTIONS,
                        LSAN_OPTIONS=f"suppressions={Path(__file__).with_name('leaks.txt')}:print_suppressions=0",
                        UBSAN_OPTIONS=SANITIZER_OPTIONS + ":print_stacktrace=1",
                        TSAN_OPTIONS=f"suppressions={Path(__file__).with_name('races.txt')}:"
                                     + SANITIZER_OPTIONS)

    def install(self, program):
        """Copies a built program, such as "tavrin" or "tests/driver_child", to the machine."""
        built = self.build / (program + self.suffix)
        installed = self.programs / built.name
        return installed if installed.exists() else Path(shutil.copy(built, installed))

    def start(self, *args, program="tavrin", env=None, cwd=None, input=None):
        """Starts tavrin. An argument that is a `Path` is given as the program would name it."""
        args = [self.native(arg) if isinstance(arg, Path) else arg for arg in args]
        argv = [*self.launcher, self.install(program), *args]
        return processes.Process(argv, env=self.env | (env or {}), cwd=cwd or self.home, input=input)

    def run(self, *args, status=0, **options):
        return self.start(*args, **options).wait(status)

    def start_tool(self, *argv, input=None):
        """Starts a Linux program, such as ssh, as the user of this machine would."""
        return processes.Process(argv, env=self.env | self.tool_env, cwd=self.home, input=input)

    def run_tool(self, *argv, status=0, input=None):
        return self.start_tool(*argv, input=input).wait(status)

    def pid_of(self, command):
        """The process id of the newest run of a tavrin `command`, which its log names: keep the logs first."""
        return wait_until(lambda: [record["pid"] for record in self.records("session") if command in record["argv"]],
                          f"the session of {command}")[-1]

    def keep_logs(self):
        """Makes commands write a log, as only the windows and their children otherwise do."""
        self.env["TAVRIN_LOG_DIR"] = self.native(self.log_dir)

    def log_text(self):
        """The whole lines of all logs so far."""
        logs = (log.read_bytes() for log in sorted(self.log_dir.glob("*.jsonl")))
        return b"".join(log[:log.rfind(b"\n") + 1] for log in logs).decode()

    def records(self, *events):
        """In the order in which they were written."""
        records = map(json.loads, self.log_text().split("\n")[:-1])
        return [record for record in records if record.get("event") in events]

    def fake(self, name, script):
        """Makes a shell script the program of that name, ahead of any real one."""
        variables = {"HOME": self.home, "PATH": SYSTEM_PATH, **self.tool_env}
        exports = "".join(f"export {k}={shlex.quote(str(v))}\n" for k, v in variables.items())
        write_file(self._plant(name), f"#!/bin/bash\n{exports}{script}\n", 0o755)


class LinuxMachine(Machine):
    target = "linux"
    launcher = []
    tool_env = {}
    private_mode = tightened_mode = 0o600

    def __init__(self, account, build=LINUX_BUILD):
        self.build = build
        home = SCRATCH / "users" / account
        super().__init__(home, home / ".local/state", SCRATCH / "temp", SCRATCH / "programs")
        self.env.update(PATH=f"{self.programs}:{SYSTEM_PATH}", TMPDIR=str(self.temp))

    # Ctrl-C, a stop as the tray's, and a closed terminal.
    stops = ["Ctrl-C", "SIGTERM", "SIGHUP"]

    def native(self, path):
        return str(path)

    def stop(self, process, command, how):
        """Stops a running tavrin `command` in one of the `stops`."""
        process.signal(signal.SIGINT if how == "Ctrl-C" else getattr(signal, how))

    def folder_locked(self, folder):
        """Whether a process holds the lock that tavrin takes to replace a file in the folder."""
        descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return False
        except BlockingIOError:
            return True
        finally:
            os.close(descriptor)

    def wait_for_lock_wait(self, process, folder):
        """Until the running tavrin waits for the lock that another holds to replace a file in the folder."""
        descriptors = Path(f"/proc/{process.pid}/fd")

        def waits():
            try:
                return any(os.path.realpath(link) == str(folder) for link in descriptors.iterdir())
            except FileNotFoundError:  # One was closed as it was read.
                return False

        wait_until(waits, f"a wait for {folder}")

    def provide_tar(self):
        """Linux has one."""

    def starts_at_login(self):
        return (self.home / ".config/autostart/VorandelConnector.desktop").exists()

    def script(self, name):
        """The script of the fake of that name."""
        return self.programs / name

    _plant = script


class WindowsMachine(Machine):
    target = "windows"
    build = TARGET / "windows"
    suffix = ".exe"
    launcher = WINE
    prefix = SCRATCH / "wine"
    tool_env = {"LD_PRELOAD": str(TARGET / "sanitize/tests/wine/libdrive_letters.so")}
    # Wine keeps a mode for an access list: full control for the user, SYSTEM and Administrators
    # is every bit for the owner and the group alike, and the server's umask takes the group's off
    # a file as it is created.
    private_mode, tightened_mode = 0o700, 0o770

    def __init__(self, account):
        self._lay_overlay()
        self.drive = self.prefix / "drive_c"
        home = self.drive / "users" / account
        super().__init__(home, home / "AppData/Local", home / "Temp", self.drive / "tavrin")
        self.env.update(WINEPREFIX=str(self.prefix), WINEDEBUG="-all", USER=account,
                        WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=")
        self._boot()
        for tool in ("ssh", "ssh-keygen", "ssh-add"):
            self.fake(tool, f'exec {tool} "$@"')
        # As in a Downloads folder, programs lie beside tavrin.exe; none of them may run.
        for tool in ("ssh", "ssh-keygen", "powershell", "taskkill", "explorer"):
            shutil.copy(self.build / "tests/wine/stand_in.exe", self.programs / f"{tool}.exe")
            planted = f"#!/bin/sh\necho planted {tool} ran >&2\nexit 97\n"
            write_file(self.programs / f"{tool}.sh", planted, 0o755)

    # The console's Ctrl-C.
    stops = ["Ctrl-C"]

    def stop(self, process, command, how):
        """Presses Ctrl-C for the running `command`, as the console does, to the process that the log names:
        keep the logs first."""
        assert how == "Ctrl-C"
        self.run(str(self.pid_of(command)), "0", program="tests/wine/console_event", status=None)

    def folder_locked(self, folder):
        """Whether a process holds the lock that tavrin takes to replace a file in the folder."""
        return (folder / ".tavrin-lock").exists()

    def wait_for_lock_wait(self, process, folder):
        """Until the running tavrin waits for the lock that another holds to replace a file in the folder: it
        tries to open the lock's file again and again, which the server opens each time to compare."""
        in_open = 0x20
        libc = ctypes.CDLL(None, use_errno=True)
        watch = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        assert watch >= 0 and libc.inotify_add_watch(watch, bytes(folder), in_open) >= 0

        def tried():
            try:
                events = os.read(watch, 65536)
            except BlockingIOError:
                return False
            names, offset = [], 0
            while offset < len(events):
                length = struct.unpack_from("iIII", events, offset)[3]
                names.append(events[offset + 16:offset + 16 + length].rstrip(b"\0"))
                offset += 16 + length
            return b".tavrin-lock" in names

        try:
            wait_until(tried, f"a wait for {folder}")
        finally:
            os.close(watch)

    def native(self, path):
        if not path.is_absolute():
            return str(path).replace("/", "\\")
        if path.is_relative_to(self.drive):
            return "C:\\" + self.native(path.relative_to(self.drive))
        return "Z:" + str(path).replace("/", "\\")

    def provide_tar(self):
        """Puts real tar where Windows has its own."""
        self.fake("tar", r"""path() { local p=${1//\\//}; echo "$WINEPREFIX/dosdevices/${p,}"; }
            exec tar --force-local "$1" "$(path "$2")" "$3" "$(path "$4")" "$5" """)

    def starts_at_login(self):
        run_key = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
        return "--at-login" in self.wine("reg", "query", run_key, status=None).stdout

    def wine(self, *argv, status=0):
        """Runs one of Wine's own programs, such as `reg`."""
        return processes.run([*WINE, *argv], env=self.env, status=status)

    # STATUS_CONTROL_C_EXIT, what Windows ends a process with at a closed console, a logoff or a
    # shutdown. Wine tells Linux 0 for a process that another has ended, so these two say it.
    ended_by_windows = 0xC000013A

    def end_console(self, pid, event=2):
        """Closes the process's console (2), or logs off (5) or shuts down (6), as Windows does: it ends the
        process once its handler has returned. Gives the process's exit status."""
        return int(self.run(str(pid), str(event), program="tests/wine/console_event").stdout)

    def taskkill(self, pid):
        """Asks the process to close as `taskkill` without /F does, by a WM_CLOSE to each of its top-level
        windows, and checks that it says so."""
        assert f"PID {pid}" in self.wine("taskkill", "/PID", str(pid)).stdout

    def end_session(self, window_class, *bound):
        """Ends the session for the window as Windows does, which ends its process once it has answered, and
        gives the process's exit status. With a `bound` in milliseconds, the answer must come within it."""
        return int(self.run(window_class, *map(str, bound), program="tests/wine/end_session").stdout)

    # Where Windows keeps the programs that tavrin runs, since none beside it is run. Wine runs a
    # program of its own in place of any other of that name in system32 itself, but not in the
    # folders below it; Explorer also lies in the Windows folder, where Wine's is not the one run.
    FOLDERS = {"ssh": "OpenSSH", "ssh-keygen": "OpenSSH", "ssh-add": "OpenSSH",
               "powershell": "WindowsPowerShell/v1.0", "explorer": ".."}

    def script(self, name):
        """The script of the fake of that name."""
        return (self.drive / "windows/system32" / self.FOLDERS.get(name, "")).resolve() / f"{name}.sh"

    def _plant(self, name):
        script = self.script(name)
        script.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(self.build / "tests/wine/stand_in.exe", script.with_suffix(".exe"))
        return script

    def _lay_overlay(self):
        upper, work = SCRATCH / "wine-upper", SCRATCH / "wine-work"
        for folder in (self.prefix, upper, work):
            folder.mkdir()
        template = (TARGET / "deps/wine-prefix").resolve()
        options = f"lowerdir={template},upperdir={upper},workdir={work}"
        mount("overlay", self.prefix, "overlay", options=options)

    def _boot(self):
        # The server creates the files, and OpenSSH wants keys private. The first program starts
        # Wine's services, which must not inherit a test's pipes.
        def start(argv):
            subprocess.run(argv, env=self.env, umask=0o077, check=True, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        start(["wineserver", "-p"])
        start([*WINE, "cmd", "/c", "exit"])

"""The container host: the bouncer of tests/host behind a real sshd.

Its scenario, which `Bouncer.set` changes even while links are open:

    principal      who the host says the user is
    features       what its hello grants; with "data-access" it is a gateway
    limits         the hello's limits, such as {"heartbeat_interval_ms": 200}, or None; a control
                   message beyond its "max_control_frame" is a violation
    ping_ms        ping each new link so often, and end it when an answer is two seconds late
    disabled       verbs that the contract switches off
    bearer_check   a gateway's shell command that gets the bearer as input before each operation
    grant          fields of the data-access grant
    setup          shell commands that prepare each new container, run as root
    mute           record control messages and answer none
    grow_windows   let the windows of streams grow as the client's do, for the links opened after
    frame_bytes    send the bytes of streams in frames of at most so many, for the links opened after
    stop_reading   read nothing more that comes on any link, and still write

`Bouncer.fault(step, ...)` spoils one step: a verb ("list", "up", "exec", "data_access" and so on),
"hello" or "data_hello".

    hold=True                      wait until the fault is changed
    die=True                       end the bouncer
    refuse=WORD, message=TEXT      fail with that status
    outcome=WORD                   answer a lifecycle verb so, and do nothing
    progress=N                     "up" or "exec" sends so many progress messages
    progress_bytes=N               "exec" makes each of them so long
    empty_entries=N                "list" adds so many empty entries to its answer
    die_after_result=True          "exec" sends its result and no output
    wire={"kind": K, "after": N}   of a hello: "cut", "freeze" or "corrupt" that link after N bytes
"""

import base64
import fcntl
import json
import os
import secrets
from contextlib import contextmanager

import pytest

from harness import LINUX_BUILD, SCRATCH, SYSTEM_PATH, processes, wait_until, write_file
from harness.sshd import Sshd, fingerprint, generate_key, public_key

FEATURES = ["exec", "pty", "tcpip"]
GATEWAY_FEATURES = [*FEATURES, "data-access", "token-renewal"]


class Bouncer:
    """Listens on 127.0.0.1; a gateway's data bridge is on 127.0.0.2. Both are in `servers`."""

    def __init__(self, gateway=False, build=LINUX_BUILD, **sshd_options):
        self.gateway = gateway
        self.folder = SCRATCH / "bouncer"
        self.program = build / "tests/host/bouncer"
        write_file(self.folder / "containers.json", "[]")
        write_file(self.folder / "record.jsonl", "")

        config = sshd_options.pop("config", "")
        config += f'\nSetEnv BOUNCER_DIR={self.folder} "PATH={self.program.parent}:{SYSTEM_PATH}"'
        self.sshd = Sshd(config=config, **sshd_options)
        self.servers = [self.sshd]
        self.scenario = {
            "principal": "alice", "features": GATEWAY_FEATURES if gateway else FEATURES,
            "limits": {"max_control_frame": 1 << 20, "heartbeat_interval_ms": 15000},
            "disabled": [], "faults": {}, "grant": {}}
        if gateway:
            self.servers.append(Sshd("127.0.0.2", config=config))
            self.scenario["grant"] = {"gateway_endpoint": "127.0.0.2",
                                      "gateway_host_key": public_key(self.servers[1].host_key)}
        self.set()

    def set(self, **changes):
        self.scenario.update(changes)
        write_file(self.folder / "next", json.dumps(self.scenario)).rename(self.folder / "scenario.json")

    def fault(self, step, **fault):
        """Without a fault, the step works again."""
        self.set(faults=self.scenario["faults"] | {step: fault})

    def admit(self, machine):
        """Gives the user a key that ssh tries by itself, as the data bridge needs, and admits it."""
        key = generate_key(machine.home / ".ssh/id_ed25519")
        for server in self.servers:
            server.authorize(key)
        return key

    @property
    def bootstrap(self):
        """The key-mode bootstrap string."""
        return f"{self.sshd.address}#fp={fingerprint(self.sshd.host_key)}"

    def enroll(self, machine):
        machine.run("enroll-key", "--bootstrap", self.bootstrap, "--identity", self.admit(machine))

    def add_container(self, name="box", state="running", managed_name=None, ours=True):
        """Returns its id. `managed_name` defaults to the name."""
        labels = {"io.vorandel.name": managed_name or name}
        if ours:
            labels["io.vorandel.user.tavrin.created-by"] = "tavrin"
        row = dict(id=secrets.token_hex(32), name=name, image="ubuntu:24.04", state=state, labels=labels)
        with self._table() as rows:
            (self.folder / "containers.json").write_text(json.dumps([*rows, row]))
        return row["id"]

    def containers(self):
        with self._table() as rows:
            return rows

    def start_inside(self, script, container=None, user="root", input=None):
        """Starts a shell script in a running container, by default the first."""
        container = container or self.containers()[0]["id"]
        return processes.Process([self.program, "enter", container, user, "bash", "-c", script],
                                 env={"BOUNCER_DIR": self.folder}, input=input)

    def run_inside(self, script, status=0, **options):
        return self.start_inside(script, **options).wait(status)

    def events(self, name):
        """What the bouncers have received, in protobuf's JSON form with "event" and "pid" added.

        The names are "hello", "data_hello", the members of Control, "go_away", "wire_fault",
        "operation_end" (once its streams are gone too) and "end" (with a "reason").
        """
        lines = (self.folder / "record.jsonl").read_text().split("\n")[:-1]
        return [event for event in map(json.loads, lines) if event["event"] == name]

    def wait_for(self, name, count=1):
        wait_until(lambda: len(self.events(name)) >= count, f"{count} of {name} at the host")
        return self.events(name)

    def started(self, verb):
        """The parameters of each operation of that verb."""
        return [event[verb] for event in self.events("operation_start") if verb in event]

    def bearers(self):
        """The bearers that came in hellos, then those pushed over links."""
        sent = [hello["bearer"] for hello in self.events("hello") if "bearer" in hello]
        sent += [update["access_token"] for update in self.events("update_access_token")]
        return [base64.b64decode(secret.get("value", "")).decode() for secret in sent]

    def open_operations(self):
        """How many operations of live bouncers still have a process or a stream."""
        live = self.pids("link") + self.pids("data-bridge")
        started, ended = (sum(event["pid"] in live for event in self.events(name))
                          for name in ("operation_start", "operation_end"))
        return started - ended

    def pids(self, command):
        """The running bouncers of "link" or "data-bridge"."""
        return processes.find(f"bouncer {command}", executable=self.program)

    @contextmanager
    def _table(self):
        lock = os.open(self.folder, os.O_RDONLY)
        try:
            fcntl.flock(lock, fcntl.LOCK_EX)
            yield json.loads((self.folder / "containers.json").read_text())
        finally:
            os.close(lock)


def _checked(bouncer):
    yield bouncer
    assert not [end for end in bouncer.events("end") if end["reason"].startswith("violation")]


@pytest.fixture
def bouncer():
    """A direct host."""
    yield from _checked(Bouncer())


@pytest.fixture
def gateway():
    yield from _checked(Bouncer(gateway=True))


@pytest.fixture(params=["direct", "gateway"])
def host(request):
    """Runs the test against either kind."""
    yield from _checked(Bouncer(gateway=request.param == "gateway"))


@pytest.fixture
def seat(machine, organisation):
    """A gateway that the user has signed in to."""
    host = Bouncer(gateway=True, **organisation.authority.sshd_options())
    host.admit(machine)
    organisation.sign_in()
    return host

"""Whatever happens to the link, and whenever, the result is an error or the whole output."""

import pytest

from harness import processes, wait_until

SIZE = 3_000_000


# A link that freezes before the end of its hello is waited for.
@pytest.mark.parametrize("kind, offsets", [
    ("cut", [0, 6, 40, 200, 300, 100_000, SIZE]), ("corrupt", [0, 200, 100_000]), ("freeze", [400, 100_000])])
def test_a_transfer_is_never_short_and_successful(machine, host, kind, offsets):
    host.admit(machine)
    box = host.add_container()
    host.set(limits={"heartbeat_interval_ms": 1000})
    statuses = []
    for offset in offsets:
        host.fault("data_hello" if host.gateway else "hello", wire={"kind": kind, "after": offset})
        result = machine.run("exec", box, f"head -c {SIZE} /dev/zero", program="tests/driver_link", status=None)
        assert (result.status == 0 and len(result.output) == SIZE) or (result.status == 255 and result.stderr)
        statuses.append(result.status)
    assert 255 in statuses and len(host.events("wire_fault")) == len(offsets)
    wait_until(lambda: not processes.find("BatchMode=yes"), "ssh to end")



# The offsets fall in the hello, then in each verb's messages and its progress; a host that freezes
# before it has said hello is waited for.
@pytest.mark.parametrize("kind, offsets", [("cut", [0, 30, 120, 250, 400, 600, 900]),
                                           ("corrupt", [0, 250, 400, 600, 900]),
                                           ("freeze", [400, 600, 900])])
def test_a_verb_is_never_half_done_and_successful(machine, host, kind, offsets):
    host.admit(machine)
    host.set(limits={"heartbeat_interval_ms": 1000})
    statuses = []
    for offset in [*offsets, 1_000_000]:
        (host.folder / "containers.json").write_text("[]")
        host.fault("hello", wire={"kind": kind, "after": offset})
        result = machine.run("verbs", program="tests/driver_link", status=None)
        if result.status == 0:
            assert result.stdout == "building /box exited v stopped started destroyed\n"
        else:
            assert result.status == 255 and result.stderr.startswith("error: "), \
                f"{kind} at {offset}: status {result.status}, {result.stdout!r}, {result.stderr!r}"
        statuses.append(result.status)
    assert 255 in statuses and statuses[-1] == 0
    wait_until(lambda: not processes.find("BatchMode=yes"), "ssh to end")

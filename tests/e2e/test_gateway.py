"""Certificate mode at a gateway: what `status` reports, and where the bearer comes from."""

import json
import time

from harness import processes
from harness.bouncer import Bouncer
from harness.processes import KEEP_OPEN

INHERIT = {"TAVRIN_INHERIT_BEARER": "1"}
INPUT = "tests/driver_input"


def status(machine, **options):
    return json.loads(machine.run("status", "--json", **options).stdout)


def test_status_climbs_to_a_container(machine, organisation):
    host = Bouncer(gateway=True, **organisation.authority.sshd_options())
    assert status(machine)["outcome"] == "not_enrolled"
    organisation.enroll("--gateway", "--host-address", "127.0.0.1")
    assert status(machine)["outcome"] == "not_logged_in"

    def sign_again(validity):
        [certificate] = machine.config_dir.rglob("*-cert.pub")
        processes.run(["ssh-keygen", "-s", organisation.authority.user_ca, "-I", "alice", "-n", "alice,quandel",
                       "-V", validity, str(certificate).replace("-cert.pub", ".pub")])

    machine.run("login")
    sign_again("-2h:-1h")
    assert status(machine)["outcome"] == "cert_expired"
    sign_again("always:forever")
    report = status(machine)
    assert (report["outcome"], report["cert"]) == ("not_present", None)

    box = host.add_container(ours=False)
    assert status(machine)["outcome"] == "needs_bless"
    machine.run("bless", "box")
    assert status(machine)["container_id"] == box
    organisation.provider.revoke(organisation.provider.issued("refresh_token")[-1])
    assert status(machine)["outcome"] == "session_expired"


def test_a_bearer_that_is_handed_down_spares_the_provider(machine, organisation, seat):
    handoff = {"access_token": "handed-down-bearer", "expires_at_ms": int(time.time() + 600) * 1000}
    asked = len(organisation.provider.requests())
    status(machine, env=INHERIT, input=json.dumps(handoff) + "\n")
    assert seat.bearers() == ["handed-down-bearer"] and len(organisation.provider.requests()) == asked

    status(machine, env=INHERIT, input=KEEP_OPEN)
    assert seat.bearers()[-1] == organisation.provider.issued("access_token")[-1]


def test_a_gateway_that_cannot_renew_gets_the_bearer_in_a_second_hello(machine, organisation, seat):
    seat.set(features=["exec", "data-access"])
    machine.keep_logs()
    assert status(machine)["outcome"] == "not_present"
    [negotiated] = machine.records("link_negotiated")
    assert {key: negotiated[key] for key in ("features", "is_gateway", "gateway_configured",
                                              "backend", "ssh_host", "ssh_alias")} == {
        "features": ["exec", "data-access"], "is_gateway": True, "gateway_configured": True,
        "backend": "DockerHost", "ssh_host": "127.0.0.1", "ssh_alias": "tavrin-bouncer"}
    first, second = seat.events("hello")
    assert "bearer" not in first and "bearer_context" not in first
    assert second["bearer_context"] == {}
    [bearer] = seat.bearers()
    assert bearer == organisation.provider.issued("access_token")[-1]
    assert bearer not in machine.log_text()
    assert not seat.events("update_access_token")


def test_the_handed_down_bearer_is_read_once_for_all_who_ask(machine):
    handoff = {"access_token": "handed-down-bearer", "expires_at_ms": int(time.time() + 600) * 1000}
    asked = machine.run("bearers", program=INPUT, env=INHERIT, input=json.dumps(handoff) + "\n")
    assert asked.stdout.split() == ["held", "held"]

    # A line that comes after the wait for a bearer is over is the answer to the next question.
    late = machine.start("late", program=INPUT, env=INHERIT, input=KEEP_OPEN)
    late.wait_for("continue?")
    with late.stdin:
        late.stdin.write(b"yes\n")
    assert late.wait().stdout.split() == ["none", "yes"]

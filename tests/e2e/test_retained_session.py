"""Access tokens from the stored refresh token, at a provider that detects its reuse."""

import json

import pytest

from harness import processes, wait_until
from harness.identity import DRIVER
from harness.provider import DISCOVERY


@pytest.fixture
def provider(organisation):
    organisation.sign_in()
    return organisation.provider


def redeem(machine, *steps, status=0):
    return machine.run("redeem", *steps or ["fresh"], program=DRIVER, status=status)


def test_eight_processes_redeem_at_once(machine, organisation, provider):
    racers = [machine.start("redeem", "fresh", "fresh", program=DRIVER) for _ in range(8)]
    tokens = [token for racer in racers for token in racer.wait().stdout.split()]
    assert sorted(tokens) == sorted(provider.issued("access_token")[1:]) and len(tokens) == 16

    # The provider does notice a spent token.
    spent = organisation.stored_token() | {"refresh_token": provider.issued("refresh_token")[0]}
    machine.run("store", json.dumps(spent), program=DRIVER)
    assert "expired or revoked" in redeem(machine, status=1).stderr


def test_a_token_is_reused_only_with_more_than_a_minute_left(machine, provider):
    for lifetime, reused in [(2**64 - 2048, True), (60, False)]:
        provider.set(amend={"/token": {"expires_in": lifetime}})
        first, second, fresh, last = redeem(machine, "cached", "cached", "fresh", "cached").stdout.split()
        assert (first == second, second == fresh, fresh == last) == (reused, False, reused)


def test_a_caller_dropped_during_a_refresh_loses_nothing(machine, organisation, provider):
    provider.set(hold="/token")
    caller = machine.start("redeem", "dropped", program=DRIVER, input=processes.KEEP_OPEN)
    wait_until(lambda: len(provider.issued("refresh_token")) == 2, "the rotation")
    with caller.stdin:
        caller.stdin.write(b"\n")
    caller.wait_for("dropped")
    provider.set(hold=None)
    caller.wait()
    assert organisation.stored_token()["refresh_token"] == provider.issued("refresh_token")[1]
    redeem(machine)


def test_only_a_dead_token_empties_the_slot(machine, organisation, provider):
    stored = organisation.stored_token()
    for answer, complaint in [([503, "busy"], f"returned 503: {provider.issuer}/token: busy"),
                              ([400, {"error": "invalid_client"}], "auth error: invalid_client"),
                              ([307, "moved"], "returned 307"),
                              ([201, "<html>"], "returned 200: malformed refresh response")]:
        provider.set(fail={"/token": answer})
        assert complaint in redeem(machine, status=1).stderr
    assert organisation.stored_token() == stored

    provider.set(fail={})
    provider.revoke(stored["refresh_token"])
    assert "expired or revoked; sign in again" in redeem(machine, status=1).stderr
    assert organisation.stored_token() is None
    assert "no retained session" in redeem(machine, status=1).stderr


def test_the_token_goes_only_to_its_own_issuer_and_client(machine, organisation, provider):
    stored = organisation.stored_token()
    for change in [{"issuer": "https://elsewhere.example"}, {"client_id": "another"}]:
        machine.run("store", json.dumps(stored | change), program=DRIVER)
        assert "belongs to a different OAuth client" in redeem(machine, status=1).stderr
        assert "not revoked at the IdP" in machine.run("logout").stderr
    assert len(provider.requests("/token")) == 1 and not provider.requests("/token/revocation")

    machine.run("store", json.dumps(stored | {"issuer": provider.issuer + "/", "client_id": None}), program=DRIVER)
    redeem(machine)
    machine.run("logout")
    assert provider.revoked() == provider.issued("refresh_token")[-1:]


def test_an_unanswered_refresh_says_whether_it_may_have_arrived(machine, provider):
    provider.set(amend={DISCOVERY: {"token_endpoint": "http://127.0.0.1:9/"}})
    assert "network error: POST" in redeem(machine, status=1).stderr

    provider.set(amend={}, hold="/token")
    caller = machine.start("redeem", "fresh", program=DRIVER)
    wait_until(lambda: len(provider.requests("/token")) == 2, "the request")
    provider.process.signal(9)
    assert "(request may have been delivered): POST" in caller.wait(1).stderr


def test_a_token_larger_than_one_credential_is_kept_and_rotated(machine, organisation, provider):
    stored = organisation.stored_token()
    for size in (6144, 7168, 100):
        token = provider.issued("refresh_token")[-1] + "." + "x" * size
        machine.run("store", json.dumps(stored | {"refresh_token": token}), program=DRIVER)
        assert organisation.stored_token()["refresh_token"] == token
    machine.run("store", json.dumps(stored), program=DRIVER)
    provider.set(amend={"/token": {"refresh_token": "r" * 7168}})
    redeem(machine)
    assert organisation.stored_token() == stored | {"refresh_token": "r" * 7168}

"""Every test runs in namespaces of its own, and once per target if it asks for a `machine`."""

import pytest

pytest.register_assert_rewrite("harness")

from harness.machine import LinuxMachine, WindowsMachine

pytest_plugins = ["harness.isolation", "harness.identity", "harness.sshd",
                  "harness.bouncer", "harness.desktop"]

MACHINES = {"linux": LinuxMachine, "windows": WindowsMachine}


def pytest_generate_tests(metafunc):
    if "target" in metafunc.fixturenames:
        only = metafunc.definition.get_closest_marker("only")
        metafunc.parametrize("target", only.args if only else MACHINES)


@pytest.fixture
def account():
    """The name of the user's home folder. Parametrize it to try another."""
    return "dev"


@pytest.fixture
def machine(target, account):
    """The user's PC, with a fresh home folder."""
    return MACHINES[target](account)

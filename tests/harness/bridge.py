"""An enrolled machine with a running container and a running bridge."""

import pytest

ALIAS = "tavrin-59"
PORT = 2259


class Bridge:
    """`process` is `tavrin bridge`, and `host` the bouncer behind it."""

    def __init__(self, machine, host):
        self.machine, self.host = machine, host
        self.keys = machine.config_dir / "bridge"
        host.enroll(machine)
        host.add_container()

    def start(self, *options):
        """Returns once the bridge's own ssh has got through."""
        self.process = self.machine.start("bridge", *options).wait_for("self-test")
        assert "self-test ok" in self.process.stderr
        return self

    def start_ssh(self, *command, options=(), input=None):
        return self.machine.start_tool("ssh", *options, ALIAS, *command, input=input)

    def ssh(self, *command, status=0, **options):
        return self.start_ssh(*command, **options).wait(status)


@pytest.fixture
def bridge(machine, bouncer):
    """To a direct host."""
    return Bridge(machine, bouncer).start()


@pytest.fixture
def either_bridge(machine, host):
    """Runs the test against a direct host and against a gateway."""
    return Bridge(machine, host).start()

"""`tavrin status` against the one ssh connection that it cannot do without."""

from bench import compare, machine_and_host, milliseconds_to_run


def measure():
    machine, host = machine_and_host()
    host.enroll(machine)
    host.add_container()
    status = [machine.install("tavrin"), "status"]
    ssh = ["ssh", f"{host.sshd.user}@{host.sshd.address}", "true"]
    yield compare("status_ratio", lambda argv: milliseconds_to_run(machine, argv), status, ssh,
                  rounds=21, unit="ms", at_most=1.15)

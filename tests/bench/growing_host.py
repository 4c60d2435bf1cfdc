"""Uploads at a distance to a host whose windows grow as ours do, which shows that our side keeps up
once the host's credit no longer holds it back."""

import signal

from bench import bridge, share
from harness import hop


def measure():
    bridged, routes = bridge.set_up(grow_windows=True)
    machine, host = bridged.machine, bridged.host
    hops = [hop.put_in_front_of(host.sshd)]
    for distance in bridge.DISTANT_TRANSFER_BLOCKS:
        hops[0].set_round_trip(distance)
        bridge.restart(bridged)
        yield from bridge.at_distance(distance, routes, host, ["upload"])
    bridged.process.signal(signal.SIGTERM)

    running = share.start_with_file(machine)
    hops.append(share.delayed_forward(machine, host))
    yield from share.at_distances(machine, host, hops, running, ["upload"])

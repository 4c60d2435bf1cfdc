"""`./dev bench [group...]`: prints the figures and writes them to target/bench.json."""

import importlib
import json
import pkgutil
import sys

import bench
from harness import TARGET, processes
from harness.isolation import run_isolated

GROUPS = [module.name for module in pkgutil.iter_modules(bench.__path__) if module.name != "__main__"]


def measure(group):
    values = {}
    try:
        for figure in group.measure():
            print(figure, flush=True)
            values[figure.name] = round(figure.value, 3)
    except Exception:
        for command, transcript in processes.transcripts():
            print(command, transcript, sep="\n", file=sys.stderr)
        raise
    return values


def main(names):
    if not set(names) <= set(GROUPS):
        sys.exit(f"error: the groups are {', '.join(GROUPS)}")
    results = TARGET / "bench.json"
    results.unlink(missing_ok=True)
    figures = {}
    for name in names:
        group = importlib.import_module(f"bench.{name}")
        figures |= run_isolated(lambda: measure(group)) or sys.exit(f"error: measuring {name} failed")
    results.write_text(json.dumps(figures, indent=2) + "\n")


main(sys.argv[1:] or GROUPS)

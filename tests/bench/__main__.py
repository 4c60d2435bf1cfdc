"""`./dev bench [group...]`: prints the figures and writes them to target/bench.json.

Exits with status 1 when any figure misses its goal, once all of them are measured and written.
With `--measuring-windows` it names the groups that need the Windows build.
"""

import importlib
import json
import pkgutil
import sys

import bench
from harness import TARGET, processes
from harness.isolation import run_isolated

GROUPS = [module.name for module in pkgutil.iter_modules(bench.__path__) if module.name != "__main__"]


def measure(group):
    """The group's values by name, and the names of those that miss their goal."""
    values, missed = {}, []
    try:
        for figure in group.measure():
            print(figure, flush=True)
            values[figure.name] = round(figure.value, 3)
            if not figure.holds:
                missed.append(figure.name)
    except Exception:
        for command, transcript in processes.transcripts():
            print(command, transcript, sep="\n", file=sys.stderr)
        raise
    return values, missed


def measuring_windows():
    """The groups that measure the Windows build too, under Wine: those with a Windows machine."""
    return [name for name in GROUPS
            if "windows" in getattr(importlib.import_module(f"bench.{name}"), "MACHINES", {})]


def main(names):
    if not set(names) <= set(GROUPS):
        sys.exit(f"error: the groups are {', '.join(GROUPS)}")
    results = TARGET / "bench.json"
    results.unlink(missing_ok=True)
    figures, missed = {}, []
    for name in names:
        group = importlib.import_module(f"bench.{name}")
        measured = run_isolated(lambda: measure(group)) or sys.exit(f"error: measuring {name} failed")
        figures |= measured[0]
        missed += measured[1]
    results.write_text(json.dumps(figures, indent=2) + "\n")
    if missed:
        sys.exit(f"error: missed the goal: {', '.join(missed)}")


if sys.argv[1:] == ["--measuring-windows"]:
    print(*measuring_windows())
else:
    main(sys.argv[1:] or GROUPS)

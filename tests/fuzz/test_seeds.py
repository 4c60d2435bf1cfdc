from pathlib import Path

import pytest

TARGETS = sorted(source.stem for source in Path(__file__).parent.glob("*.cpp"))


@pytest.mark.only("linux")
@pytest.mark.parametrize("name", TARGETS)
def test_seeds_replay(machine, name):
    seeds = list((Path(__file__).parent / "seeds" / name).iterdir())
    assert seeds
    result = machine.run(*seeds, program=f"tests/fuzz/fuzz_{name}")
    assert result.stderr.count("Executed ") == len(seeds)

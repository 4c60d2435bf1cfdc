"""Runs each folder's GoogleTest program on both targets, as isolated as any other test."""

import re
from pathlib import Path

import pytest

FOLDERS = sorted(p.name for p in Path(__file__).parent.iterdir() if any(p.rglob("*_test.cpp")))


@pytest.mark.parametrize("folder", FOLDERS)
def test_unit(machine, folder):
    machine.install("tests/driver_child")
    result = machine.run("--gtest_brief=1", program=f"tests/unit_{folder}")
    assert re.search(r"\[  PASSED  \] [1-9]", result.stdout)
    assert "SKIPPED" not in result.stdout

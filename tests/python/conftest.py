"""The Python binding's tests run against the built library (ZANDREL_LIBRARY) with the package
from the source tree on the path, under the X server the test command starts; ZANDREL_CLICKER
is the program that clicks the pointer test window's pictures through XTest."""
import os
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "python"))

import zandrel  # noqa: E402


@pytest.fixture
def component(tmp_path):
    with zandrel.Component(state=str(tmp_path / "component.state")) as opened:
        yield opened


@pytest.fixture
def clicker():
    """Starts the clicker: clicker("both") clicks both pictures once the window is up,
    clicker("none") only waits for it."""
    if not os.environ.get("DISPLAY"):
        pytest.skip("needs the X server the test command starts")
    started = []

    def start(what="both"):
        process = subprocess.Popen([os.environ["ZANDREL_CLICKER"], what, "30"])
        started.append(process)
        return process

    yield start
    for process in started:
        if process.poll() is None:
            process.kill()
        process.wait()

"""zandrel.Component over the C layer: errors raised with their key, the plain data of the
commands, runs with real clicks, a cancel from another thread, and the C layer's answers where
the prescribed functions used to end the process."""
import ctypes
import os
import subprocess
import sys
import threading

import pytest

import zandrel


def test_errors_carry_the_key_and_the_detail(component):
    cases = [
        ("not XML", "Invalid XML", "at offset 0"),  # the parser's own words, then where
        ("<noSuchCommand/>", "Invalid Command", "noSuchCommand"),
        ('<runTest device="nowhere" test="pointerTest"/>', None, None),
    ]
    for command, key, detail in cases:
        if key is None:
            assert component.execute(command).get("currentState") == "failed"
            continue
        with pytest.raises(zandrel.ZandrelError) as raised:
            component.execute(command)
        assert raised.value.key == key
        assert raised.value.detail.endswith(detail), raised.value.detail


def test_commands_answer_plain_data(component):
    (mouse,) = component.catalog()
    assert mouse["name"] == "mouse"
    assert [t["name"] for t in mouse["tests"]] == ["pointerTest"]
    assert mouse["tests"][0]["parameters"][0]["name"] == "retries"
    # This machine may have no pointing device: then the default identification finds none.
    assert all("name" in device for device in component.identify())
    assert isinstance(component.input_devices(), list)
    (classic,) = component.identify(classic=True)
    assert classic["name"] == "mouse0"
    assert "Mousetype" in classic["properties"]
    assert component.events, "the identification wrote its event-log entries"


def test_a_run_with_real_clicks_passes_and_reports_its_progress(component, clicker):
    component.identify(classic=True)
    prompts, progress = [], []
    clicked = clicker("both")
    result = component.run("mouse0", "pointerTest", on_prompt=lambda text, options: prompts.append(options) or 0,
                           on_progress=lambda percent, state, caption: progress.append((percent, caption)))
    assert clicked.wait(30) == 0
    assert result.passed, result
    assert (result.error_key, result.detail) == ("", "")
    assert prompts == [["OK"]]
    assert [p for p, _ in progress] == [0, 10, 50, 90, 100]
    assert progress[1][1] == "Press and release the left and the right mouse button"


def test_a_run_left_unclicked_is_canceled_from_another_thread(component, clicker):
    component.identify(classic=True)
    window_up = clicker("none")
    canceler = threading.Thread(target=lambda: (window_up.wait(30), component.cancel()))
    canceler.start()
    result = component.run("mouse0", "pointerTest")
    canceler.join()
    assert window_up.returncode == 0
    assert result.state == "canceled"


def test_a_prompt_handler_that_fails_cancels_the_run_and_is_raised(component):
    component.identify(classic=True)

    def refuse(text, options):
        raise RuntimeError("no technician here")

    with pytest.raises(RuntimeError, match="no technician here"):
        component.run("mouse0", "pointerTest", on_prompt=refuse)
    # No window was opened, and the device is free again.
    assert component.execute('<cancelTest device="mouse0" test="pointerTest"/>').get("status")


def test_state_is_saved_on_close_and_restored(tmp_path):
    state = str(tmp_path / "component.state")
    with zandrel.Component(state=state) as first:
        first.identify(classic=True)
        with pytest.raises(zandrel.ZandrelError, match="Component in use"):
            zandrel.Component()
    assert os.path.getsize(state) > 0
    with pytest.raises(zandrel.ZandrelError, match="Component closed"):
        first.identify()
    with zandrel.Component(state=state) as restored:
        # mouse0 came back with the file: a cancel finds it without an identification.
        assert restored.execute('<cancelTest device="mouse0" test="pointerTest"/>').get("status") == "Success"
    unwritable = zandrel.Component(state=str(tmp_path / "missing" / "component.state"))
    with pytest.raises(zandrel.ZandrelError) as raised:
        unwritable.close()
    assert raised.value.key == "Persistence file not saved"


@pytest.fixture
def c_layer():
    library = ctypes.CDLL(os.environ["ZANDREL_LIBRARY"])
    for name in ("zandrel_execute", "zandrel_initialize", "zandrel_uninitialize"):
        getattr(library, name).restype = ctypes.c_void_p
        getattr(library, name).argtypes = [ctypes.c_char_p]
    library.zandrel_free.argtypes = [ctypes.c_void_p]

    def call(name, argument):
        reply = getattr(library, name)(argument)
        try:
            return ctypes.string_at(reply).decode() if reply else None
        finally:
            library.zandrel_free(reply)

    yield call
    call("zandrel_uninitialize", None)


@pytest.mark.parametrize("name, argument, key", [
    ("zandrel_initialize", None, 'key="Invalid XML"'),
    ("zandrel_initialize", b"<init", 'key="Invalid XML"'),
    ("zandrel_execute", None, 'key="Uninitialized Test Component"'),
    ("zandrel_uninitialize", b"not XML", None),  # nothing loaded: nothing to do
])
def test_the_c_layer_answers_what_used_to_end_the_process(c_layer, name, argument, key):
    reply = c_layer(name, argument)
    assert (reply is None) if key is None else (key in reply), reply


@pytest.mark.parametrize("command, key", [
    (None, 'key="Invalid XML"'),
    (b"catalog", 'key="Invalid XML"'),
    (b"<catalog/>", 'key="Event callback not registered!"'),
])
def test_commands_before_a_callback_are_answered(c_layer, command, key):
    assert c_layer("zandrel_initialize", b'<init component="libzandrel.so"/>') is None
    assert key in c_layer("zandrel_execute", command)


def test_the_installed_package_finds_the_installed_library(tmp_path):
    cmake = os.environ.get("ZANDREL_CMAKE", "cmake")
    subprocess.run([cmake, "--install", os.environ["ZANDREL_BINARY_DIR"], "--prefix", str(tmp_path)],
                   check=True, stdout=subprocess.DEVNULL)
    (package,) = [root for root, dirs, files in os.walk(tmp_path) if root.endswith("/zandrel") and "__init__.py" in files]
    environment = dict(os.environ, PYTHONPATH=os.path.dirname(package))
    environment.pop("ZANDREL_LIBRARY")
    shown = subprocess.run([sys.executable, "-c", "import zandrel; print(zandrel.default_library());"
                            "print(zandrel.Component().version)"],
                           env=environment, check=True, capture_output=True, text=True).stdout.split()
    assert shown[0].startswith(str(tmp_path)) and shown[0].endswith("/zandrel/libzandrel.so")
    assert shown[1] == "1.0.0"

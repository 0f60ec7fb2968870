"""libzandrel from Python: the mouse test component through its C layer (ctypes, nothing compiled).

    import zandrel
    with zandrel.Component() as component:
        for device in component.identify(classic=True):
            result = component.run(device["name"], "pointerTest")
            print(device["name"], result.state, result.error_key, result.detail)

Every call may come from any thread; cancel() is meant for a second thread while run() blocks.
"""

import collections
import ctypes
import os
import threading
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass
from typing import Callable, List, Optional
from xml.sax.saxutils import quoteattr

__all__ = ["Component", "Result", "ZandrelError", "default_library"]


class ZandrelError(Exception):
    """An error element the component answered with: its key, its detail and its errorCode."""

    def __init__(self, key: str, detail: str = "", error_code: str = ""):
        super().__init__(f"{key}: {detail}" if detail else key)
        self.key = key
        self.detail = detail
        self.error_code = error_code


@dataclass
class Result:
    """How a test run ended: state is "passed", "failed", "canceled" or "blocked"; a failed run
    carries its error's key and detail."""

    state: str
    error_key: str = ""
    detail: str = ""
    percent_complete: int = 0
    test_time: str = ""

    @property
    def passed(self) -> bool:
        return self.state == "passed"


def default_library() -> str:
    """The installed library module beside which this package was installed, else the one
    ZANDREL_LIBRARY names."""
    if os.environ.get("ZANDREL_LIBRARY"):
        return os.environ["ZANDREL_LIBRARY"]
    try:
        from . import _installed
    except ImportError:
        raise ZandrelError("Library not found", "set ZANDREL_LIBRARY or pass library=") from None
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, _installed.LIBRARY_FROM_PACKAGE))


_CALLBACK = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p)


def _error_of(element: ElementTree.Element) -> ZandrelError:
    return ZandrelError(element.get("key", ""), element.text or "", element.get("errorCode", ""))


def _properties_and_tests(device: ElementTree.Element) -> dict:
    entry = dict(device.attrib)
    entry["properties"] = {p.get("name", ""): p.get("value", "") for p in device.findall("property")}
    entry["tests"] = []
    for test in device.findall("test"):
        description = dict(test.attrib)
        description["parameters"] = [dict(p.attrib) for p in test.findall("parameter")]
        entry["tests"].append(description)
    errors = device.findall("error")
    if errors:
        entry["errors"] = [{"key": e.get("key", ""), "detail": e.text or ""} for e in errors]
    return entry


_open_lock = threading.Lock()
_open = []  # the Component open in this process: the library holds one component


class Component:
    """The one component of the library: loaded on construction, saved to state (when given)
    and unloaded by close() or at the end of a with block. One may be open at a time in a
    process; a second raises ZandrelError("Component in use").

    library: the path of libzandrel.so (default: default_library()).
    state: a persistence file the component is restored from and saved to.
    """

    def __init__(self, library: Optional[str] = None, state: Optional[str] = None):
        self._lib = None
        with _open_lock:
            if _open:
                raise ZandrelError("Component in use", "close the open zandrel.Component first")
            _open.append(self)
        try:
            self._load(library, state)
        except BaseException:
            self._lib = None
            with _open_lock:
                _open.remove(self)
            raise

    def _load(self, library: Optional[str], state: Optional[str]) -> None:
        self._lib = ctypes.CDLL(library or default_library(), mode=os.RTLD_LOCAL)
        for name in ("zandrel_execute", "zandrel_initialize", "zandrel_uninitialize", "zandrel_set_callback"):
            getattr(self._lib, name).restype = ctypes.c_void_p
        for name in ("zandrel_execute", "zandrel_initialize", "zandrel_uninitialize"):
            getattr(self._lib, name).argtypes = [ctypes.c_char_p]
        self._lib.zandrel_set_callback.argtypes = [_CALLBACK, ctypes.c_void_p]
        self._lib.zandrel_free.argtypes = [ctypes.c_void_p]
        self._lib.zandrel_free.restype = None
        self._lib.zandrel_version.restype = ctypes.c_char_p
        self._lib.IsInitialized.restype = ctypes.c_bool
        self._lib.InitializeTCTranslator.argtypes = [ctypes.c_char_p]
        self._version = self._lib.zandrel_version().decode()
        self._state = state
        self._lock = threading.Lock()
        self._run = threading.local()
        self._running = []  # (device, test) of the runs inside, for cancel()
        self._answers = threading.local()  # the last answer of each thread, alive until copied
        self.events = collections.deque(maxlen=1000)  # the latest event-log entries, as dicts
        self._callback = _CALLBACK(self._on_event)  # kept: the library calls it until close()
        self._lib.InitializeTCTranslator(b"")
        init = '<init component="libzandrel.so"'
        if state:
            init += " persistentFilename=" + quoteattr(state)
        self._check(self._lib.zandrel_initialize((init + "/>").encode()))
        self._reply(self._lib.zandrel_set_callback(self._callback, None))

    def __enter__(self) -> "Component":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    @property
    def version(self) -> str:
        """The library's release, "1.0.0"."""
        return self._version

    def close(self) -> None:
        """Saves the component to the state file (when one was given) and unloads it."""
        if self._lib is None:
            return
        uninit = None
        if self._state:
            uninit = ("<uninit persistentFilename=" + quoteattr(self._state) + "/>").encode()
        library, self._lib = self._lib, None
        try:
            self._check(library.zandrel_uninitialize(uninit), library)
        finally:
            with _open_lock:
                _open.remove(self)

    # ---- commands ---------------------------------------------------------------------------

    def execute(self, command: str) -> ElementTree.Element:
        """Sends one raw command; an error element is raised as ZandrelError."""
        library = self._lib
        if library is None:
            raise ZandrelError("Component closed", "this zandrel.Component was closed")
        root = ElementTree.fromstring(self._reply(library.zandrel_execute(command.encode()), library) or "<empty/>")
        if root.tag == "error":
            raise _error_of(root)
        return root

    def catalog(self) -> List[dict]:
        """The kinds of device the component handles, each with its tests."""
        return [_properties_and_tests(d) for d in self.execute("<catalog/>").findall("device")]

    def identify(self, classic: bool = False) -> List[dict]:
        """The mouse devices of this machine: by default one per real pointing device of the
        kernel's list; classic=True counts USB and PS/2 mice as the framework prescribes (and
        offers the PS/2 mouse without any)."""
        root = self.execute("<id/>" if classic else '<id discovery="devices"/>')
        return [_properties_and_tests(d) for d in root.findall("device")]

    def input_devices(self) -> List[dict]:
        """Every input device the kernel lists, and how it was counted."""
        return [dict(d.attrib) for d in self.execute("<inputDevices/>").findall("inputDevice")]

    def run(self, device: str, test: str, retries: int = 0,
            on_prompt: Optional[Callable[[str, List[str]], int]] = None,
            on_progress: Optional[Callable[[int, str, str], None]] = None) -> Result:
        """Runs a test and blocks until it ends. on_prompt(text, options) answers a prompt with
        the position of an option (default: the first); on_progress(percent, state, caption)
        sees the progress. An exception either raises cancels the run and is raised here."""
        command = "<runTest device=%s test=%s retries=%s/>" % (quoteattr(device), quoteattr(test),
                                                                quoteattr(str(retries)))
        self._run.handlers = (on_prompt, on_progress)
        self._run.failure = None
        with self._lock:
            self._running.append((device, test))
        try:
            root = self.execute(command)
        finally:
            with self._lock:
                self._running.remove((device, test))
            self._run.handlers = None
        if self._run.failure is not None:
            raise self._run.failure
        error = root.find("error")
        return Result(state=root.get("currentState", ""),
                      error_key=error.get("key", "") if error is not None else "",
                      detail=(error.text or "") if error is not None else "",
                      percent_complete=int(root.get("percentComplete", "0") or 0),
                      test_time=root.get("testTime", ""))

    def cancel(self, device: Optional[str] = None, test: Optional[str] = None) -> None:
        """Cancels a run (by default every run inside): an open window closes, the run ends
        canceled. Meant for another thread while run() blocks."""
        with self._lock:
            targets = [(device, test)] if device else list(self._running)
        for name, test_name in targets:
            self.execute("<cancelTest device=%s test=%s/>" % (quoteattr(name), quoteattr(test_name or "")))

    # ---- the library's side -----------------------------------------------------------------

    def _reply(self, pointer: Optional[int], library=None) -> Optional[str]:
        if not pointer:
            return None
        try:
            return ctypes.string_at(pointer).decode("utf-8", "replace")
        finally:
            (library or self._lib).zandrel_free(pointer)

    def _check(self, pointer: Optional[int], library=None) -> None:
        text = self._reply(pointer, library)
        if text is not None:
            raise _error_of(ElementTree.fromstring(text))

    def _on_event(self, event: bytes, user) -> Optional[int]:
        try:
            element = ElementTree.fromstring(event.decode("utf-8", "replace"))
            answer = self._handle(element)
        except BaseException as failure:  # never into the library: the run is canceled instead
            if getattr(self._run, "failure", False) is None:
                self._run.failure = failure
            self._cancel_quietly()
            answer = None
        if answer is None:
            return None
        self._answers.last = ctypes.create_string_buffer(answer.encode())
        return ctypes.addressof(self._answers.last)

    def _handle(self, element: ElementTree.Element) -> Optional[str]:
        handlers = getattr(self._run, "handlers", None) or (None, None)
        if element.tag == "diagPrompt":
            options = [o.get("caption", "") for o in element.findall("option")]
            choice = handlers[0](element.text or "", options) if handlers[0] else 0
            return '<answer value="%d"/>' % int(choice)
        if element.tag == "diagUpdate":
            if handlers[1]:
                handlers[1](int(element.get("percentComplete", "0") or 0), element.get("currentState", ""),
                            element.get("OperationCaption", ""))
        elif element.tag == "diagEvent":
            self.events.append(dict(element.attrib))
        return None

    def _cancel_quietly(self) -> None:
        try:
            self.cancel()
        except Exception:  # a cancel that cannot be sent leaves the failure to be raised by run
            pass

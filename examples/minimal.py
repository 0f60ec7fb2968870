#!/usr/bin/env python3
"""The smallest front end in Python: identifies the mice, runs the pointer test of the first
with its prompt answered, and cancels it from a second thread when it has not ended within
SECONDS.  python3 minimal.py [SECONDS]"""
import sys
import threading

import zandrel

seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 30

with zandrel.Component() as component:
    # The default identification offers mouse0 on every machine.
    devices = component.identify(classic=True)
    print([device["name"] for device in devices])
    ended = threading.Event()
    canceler = threading.Thread(target=lambda: ended.wait(seconds) or component.cancel())
    canceler.start()
    result = component.run(devices[0]["name"], "pointerTest",
                           on_prompt=lambda text, options: print(text, options) or 0,
                           on_progress=lambda percent, state, caption: print(f"{percent}% {state} {caption}"))
    ended.set()
    canceler.join()
    print(result.state, result.error_key, result.detail)
sys.exit(0 if result.passed else 1)

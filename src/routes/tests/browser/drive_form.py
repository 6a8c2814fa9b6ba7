#!/usr/bin/python3
"""Drives the settings form in headless Chromium over the DevTools protocol.

    drive_form.py <chromium> <base-url> [name=value ...]

Loads <base-url>/qm4420/config, waits until the page's script has filled the
inputs, reports their values and the colour of a pixel inside the page's
banner from a screenshot, then types the given values into the named inputs
("enabled" ticks or clears the checkbox), submits the form and reports the
heading of the page that comes back. Every report is one "key=value" line.
Without values it stops after the screenshot.

Every wait for the browser or the page gives up only after
QM_HANG_GUARD_SECONDS (600 when unset), the bound of the C++ tests for a wait
that hangs: a page that is merely slow on a loaded machine is waited for.
"""

import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request
import zlib

import websocket

# How long a wait for the browser or the page may take before it is called
# hung; the test that runs this script passes its own bound.
WAIT_SECONDS = float(os.environ.get("QM_HANG_GUARD_SECONDS", "600"))


class DevTools:
    def __init__(self, url):
        self.socket = websocket.create_connection(url, timeout=WAIT_SECONDS, suppress_origin=True)
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    def wait_event(self, name):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            for index, event in enumerate(self.events):
                if event.get("method") == name:
                    del self.events[: index + 1]
                    return event
            self.events.append(json.loads(self.socket.recv()))
        raise TimeoutError(f"no {name} event within {WAIT_SECONDS:g} s")

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return
            time.sleep(0.05)
        raise TimeoutError(f"not true within {WAIT_SECONDS:g} s: {expression}")


def pixel(png, x, y):
    """The RGB colour at (x, y) of an 8-bit RGB or RGBA PNG image."""
    position, header, data = 8, None, b""
    while position < len(png):
        length, kind = struct.unpack(">I4s", png[position : position + 8])
        chunk = png[position + 8 : position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            data += chunk
        position += 12 + length
    width, _, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("unsupported PNG layout")
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(data)
    previous = bytearray(stride)
    for row in range(y + 1):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1 : start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                line[i] = (line[i] + predictor) & 0xFF
        previous = line
    return tuple(previous[x * channels : x * channels + 3])


def stop_browser(browser, tools=None):
    """Ends chromium (asking it to close first) with every process it started."""
    if tools is not None:
        try:
            tools.socket.send(json.dumps({"id": 0, "method": "Browser.close", "params": {}}))
            browser.wait(timeout=10)
        except Exception:
            pass
    try:
        os.killpg(browser.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    browser.wait()


def remove_profile(profile):
    """Removes the profile folder, again while a late chromium process still writes into it."""
    deadline = time.monotonic() + 10
    while os.path.exists(profile) and time.monotonic() < deadline:
        shutil.rmtree(profile, ignore_errors=True)
        time.sleep(0.2)


def start_browser(chromium, profile):
    browser = subprocess.Popen(
        [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
         "--remote-debugging-port=0", "--remote-allow-origins=*", f"--user-data-dir={profile}",
         "--window-size=1000,700", "about:blank"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, start_new_session=True)
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        line = browser.stderr.readline()
        if not line:
            break
        match = re.search(r"DevTools listening on ws://([^/]+)/", line)
        if match:
            return browser, match.group(1)
    stop_browser(browser)
    raise RuntimeError("chromium did not open its DevTools port")


def main():
    chromium, base, values = sys.argv[1], sys.argv[2], dict(arg.split("=", 1) for arg in sys.argv[3:])
    profile = tempfile.mkdtemp(prefix="qm4420-chromium.")
    browser, tools = None, None
    try:
        browser, address = start_browser(chromium, profile)
        with urllib.request.urlopen(f"http://{address}/json/list", timeout=WAIT_SECONDS) as reply:
            pages = [t for t in json.load(reply) if t.get("type") == "page"]
        tools = DevTools(pages[0]["webSocketDebuggerUrl"])
        tools.call("Page.enable")
        tools.call("Page.navigate", url=base + "/qm4420/config")
        tools.wait_event("Page.loadEventFired")
        tools.wait_for("document.querySelector('form.config').getAttribute('data-filled') === 'true'")
        filled = tools.evaluate(
            "JSON.stringify({enabled: document.getElementById('enable_service').checked,"
            " serialPort: document.getElementById('serialPort').value,"
            " timeout: document.getElementById('timeout').value,"
            " retries: document.getElementById('retries').value,"
            " min: document.getElementById('min').value, max: document.getElementById('max').value})")
        for key, value in json.loads(filled).items():
            print(f"filled.{key}={str(value).lower() if isinstance(value, bool) else value}")
        shot = __import__("base64").b64decode(tools.call("Page.captureScreenshot", format="png")["data"])
        print("banner.rgb=%d,%d,%d" % pixel(shot, 4, 4))
        if not values:
            return
        for name, value in values.items():
            if name == "enabled":
                tools.evaluate(f"document.getElementById('enable_service').checked = {value}")
                continue
            # Clear the input, focus it and type the value as a user would.
            tools.evaluate(f"(() => {{ const e = document.getElementById('{name}'); e.value = ''; e.focus(); }})()")
            tools.call("Input.insertText", text=value)
        tools.evaluate("document.querySelector('input[type=submit]').click()")
        tools.wait_event("Page.loadEventFired")
        print("result.title=" + tools.evaluate("document.querySelector('h1').textContent"))
    finally:
        if browser:
            stop_browser(browser, tools)
        remove_profile(profile)


if __name__ == "__main__":
    main()

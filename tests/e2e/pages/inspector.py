"""A page of the program, driven through WebKit's remote inspector.

The program runs with WEBKIT_INSPECTOR_HTTP_SERVER set; its HTTP server lists the
inspectable pages on "/" and speaks WebKit's inspector protocol over a WebSocket
per page. A page's own commands (Runtime.evaluate and the like) travel wrapped
in Target.sendMessageToTarget to the page's target. Python standard library only.
"""

import base64
import json
import os
import re
import socket
import struct
import time
import urllib.request

from harness.waiting import wait_until


class InspectorError(Exception):
    pass


class WebSocket:
    """The client side of RFC 6455, text frames only, enough for the inspector."""

    def __init__(self, host, port, path, timeout=30.0):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise InspectorError("inspector closed the connection during the handshake")
            head += chunk
        head, self.buffer = head.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise InspectorError(f"inspector refused the WebSocket: {head[:200]!r}")

    def send(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        header = bytes([0x81])
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack("!H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack("!Q", n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise InspectorError("inspector closed the connection")
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def receive(self):
        message = b""
        while True:
            first, second = self._read(2)
            n = second & 0x7F
            if n == 126:
                n = struct.unpack("!H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack("!Q", self._read(8))[0]
            if second & 0x80:
                mask = self._read(4)
                data = bytes(b ^ mask[i % 4] for i, b in enumerate(self._read(n)))
            else:
                data = self._read(n)
            opcode = first & 0x0F
            if opcode == 0x8:
                raise InspectorError("inspector closed the WebSocket")
            if opcode == 0x9:  # ping
                continue
            message += data
            if first & 0x80:
                return message.decode()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


def page_sockets(address):
    """(page address, socket path) of every inspectable page the server lists."""
    html = urllib.request.urlopen(f"http://{address}/", timeout=5).read().decode()
    urls = re.findall(r'class="targeturl">([^<]*)<', html)
    paths = re.findall(r"'(/socket/[^']+)'", html)
    return list(zip(urls, paths))


class InspectedPage:
    """One page (a web view) of the program, reached through the inspector."""

    def __init__(self, address, socket_path):
        host, port = address.rsplit(":", 1)
        self.ws = WebSocket(host, int(port), socket_path)
        self.next_id = 1
        self.target = None
        self.target_events = []
        self.ws.send(json.dumps({"id": 0, "method": "Target.setPauseOnStart", "params": {"pauseOnStart": False}}))
        deadline = time.monotonic() + 30
        while self.target is None:
            if time.monotonic() > deadline:
                raise InspectorError("the page target never appeared")
            message = json.loads(self.ws.receive())
            if message.get("method", "").startswith("Target."):
                self._follow_target(message["method"], message.get("params", {}))

    def close(self):
        self.ws.close()

    def command(self, method, params=None, timeout=30.0):
        """Sends one protocol command to the page and returns its result."""
        inner_id = self.next_id
        self.next_id += 1
        inner = json.dumps({"id": inner_id, "method": method, "params": params or {}})
        self.ws.send(json.dumps({"id": 100000 + inner_id, "method": "Target.sendMessageToTarget",
                                 "params": {"targetId": self.target, "message": inner}}))
        self.ws.sock.settimeout(timeout)
        sent_to = self.target
        while True:
            try:
                message = json.loads(self.ws.receive())
            except TimeoutError:
                raise InspectorError(f"{method}: no answer within {timeout} s from target {sent_to}; "
                                     f"target events meanwhile: {self.target_events[-6:] or 'none'}") from None
            name = message.get("method", "")
            if name == "Target.dispatchMessageFromTarget":
                reply = json.loads(message["params"]["message"])
                if reply.get("id") == inner_id and message["params"].get("targetId", sent_to) == sent_to:
                    if "error" in reply:
                        raise InspectorError(f"{method}: {reply['error']}")
                    return reply["result"]
            elif name.startswith("Target."):
                self._follow_target(name, message.get("params", {}))
                if self.target != sent_to:
                    # The page this command went to is gone (a reload or another process).
                    raise InspectorError(f"{method}: the page was replaced while it waited ({name})")
            elif message.get("id") == 100000 + inner_id and "error" in message:
                raise InspectorError(f"{method}: {message['error']}")

    def _follow_target(self, name, params):
        """Keeps `target` on the page's committed target, as WebKit's Target domain reports it."""
        self.target_events.append(f"{name} {json.dumps(params)[:160]}")
        if name == "Target.targetCreated":
            info = params["targetInfo"]
            # A provisional target (a load in a new process) becomes the page only once committed.
            if info.get("type") == "page" and not info.get("isProvisional"):
                self.target = info["targetId"]
        elif name == "Target.didCommitProvisionalTarget":
            if params.get("oldTargetId") == self.target:
                self.target = params["newTargetId"]

    def evaluate(self, expression, timeout=30.0):
        """The value of a script expression in the page; a promise is awaited."""
        result = self.command("Runtime.evaluate", {"expression": expression}, timeout=timeout)
        if not result.get("wasThrown") and result["result"].get("className") == "Promise":
            result = self.command("Runtime.awaitPromise", {"promiseObjectId": result["result"]["objectId"],
                                                           "returnByValue": True}, timeout=timeout)
        elif not result.get("wasThrown") and "objectId" in result["result"]:
            result = self.command("Runtime.callFunctionOn", {"objectId": result["result"]["objectId"],
                                                             "functionDeclaration": "function () { return this; }",
                                                             "returnByValue": True}, timeout=timeout)
        if result.get("wasThrown"):
            raise InspectorError(f"page script threw: {result['result'].get('description')}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=30.0, what=None):
        """Polls a script expression until it is truthy; returns its value."""
        return wait_until(lambda: self.evaluate(expression), timeout, what or expression, interval=0.1)


def main_page(desk, address, timeout=30):
    """The main page (index.html) of the program whose inspector serves `address`,
    once it has loaded and its bridge is there."""
    return program_page(desk, address, "index.html", timeout)


def overlay_page(desk, address, timeout=30):
    """The recording indicator's page (overlay.html), once loaded."""
    return program_page(desk, address, "overlay.html", timeout)


def program_page(desk, address, file_name, timeout=30):
    def attach():
        try:
            pages = page_sockets(address)
        except OSError:
            return None  # the inspector's server is not listening yet
        # Just after a web process died, the list may still offer its page.
        for url, path in pages:
            if url.endswith("/" + file_name):
                try:
                    return InspectedPage(address, path)
                except (InspectorError, OSError):
                    return None
        return None
    page = desk.wait_until(attach, timeout, f"the page {file_name} in the inspector", interval=0.2)
    page.wait_for("document.readyState === 'complete' && !!window.quendrava", 30, f"{file_name} to load")
    return page


# The bridge's own message is swapped on its way to the relay for TEXT(id), a
# hand-written text under the bridge's id; resolves with the outcome and the
# time from sending to the answer.
SWAPPED_CALL = """new Promise((resolve) => {
    const swap = (event) => {
      window.removeEventListener('quendrava-bridge-message', swap, true);
      event.stopImmediatePropagation();
      const id = JSON.parse(event.detail).id;
      document.dispatchEvent(new CustomEvent('quendrava-bridge-message', {detail: TEXT(id)}));
    };
    window.addEventListener('quendrava-bridge-message', swap, true);
    const started = performance.now();
    const took = () => performance.now() - started;
    window.quendrava.invoke('get_settings', {}).then(() => resolve(['resolved', took()]),
                                                      (e) => resolve(['rejected: ' + e, took()]));
})"""


def swapped_call(text_of_id):
    """A page script that sends get_settings with its message swapped for `text_of_id`
    (a script expression of `id`); it resolves with [outcome, milliseconds]."""
    return SWAPPED_CALL.replace("TEXT(id)", text_of_id)

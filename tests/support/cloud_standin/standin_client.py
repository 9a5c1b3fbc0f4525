"""Starts the cloud stand-in for a test and talks to its control paths.

    from standin_client import CloudStandin
    with CloudStandin(sentences=["hello world"]) as cloud:
        os.environ["QUENDRAVA_API_BASE_URL"] = cloud.base_url
        cloud.script("/cleanup", status=500, json={"error": "down"})
        ...
        cloud.requests("/cleanup", count=1)   # waits until one has arrived

The server runs as a child process, is stopped by its pid, and only ever
listens on 127.0.0.1.
"""
import json
import os
import subprocess
import sys
import urllib.error
import urllib.parse
import urllib.request

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "server.py")


class CloudStandin:
    def __init__(self, sentences=(), verbose=False):
        self.sentences = list(sentences)
        self.verbose = verbose
        self.process = None
        self.port = None

    def start(self):
        command = [sys.executable, SERVER] + [arg for s in self.sentences for arg in ("--sentence", s)]
        if self.verbose:
            command.append("--verbose")
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("PORT="):
            self.stop()
            raise RuntimeError(f"cloud stand-in did not start: {line!r}")
        self.port = int(line.strip().split("=", 1)[1])
        return self

    def stop(self):
        if self.process is not None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process.stdout.close()
            self.process = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def base_url(self):
        return f"http://127.0.0.1:{self.port}"

    # Control calls go straight to loopback, never through a proxy from the environment.
    _opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base_url + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with self._opener.open(request, timeout=60) as reply:
                return reply.status, json.loads(reply.read() or b"null")
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read() or b"null")

    def script(self, path, status=200, times=1, **reply):
        """Scripts the next `times` replies to `path` (None: all of them). Keys of `reply`:
        json, raw, content_type, headers, delay_ms, body_delay_ms, close, method."""
        status_code, answer = self._call("POST", "/__script", dict(reply, path=path, status=status, times=times))
        if status_code != 200:
            raise RuntimeError(answer)

    def set_sentences(self, sentences):
        status, answer = self._call("POST", "/__sentences", {"sentences": list(sentences)})
        if status != 200:
            raise RuntimeError(answer["error"])

    def requests(self, path=None, count=0, timeout_ms=10000):
        """The recorded requests (to `path` when given), after at least `count` have arrived."""
        query = {"count": count, "timeout_ms": timeout_ms if count else 0}
        if path is not None:
            query["path"] = path
        status, found = self._call("GET", "/__requests?" + urllib.parse.urlencode(query))
        if status != 200:
            raise TimeoutError(f"{len(found)} of {count} requests to {path} arrived in {timeout_ms} ms")
        return found

    def reset(self):
        self._call("POST", "/__reset")

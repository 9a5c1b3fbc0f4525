#!/usr/bin/env python3
"""A stand-in for the cloud service, on 127.0.0.1 only.

    python3 server.py [--port N] [--port-file FILE] [--sentence TEXT]... [--sentences-file FILE]

Prints "PORT=<n>" on its first line of standard output once it accepts
connections (and writes the number to --port-file when given).

Service paths, answered from scripts first and otherwise by default:
  POST /transcribe, /transcribe/raw  the "audio" part recognised by pocketsphinx
                                     held to the grammar of the known sentences
  POST /cleanup                      {"text": first letter raised, final "." added}
  POST /translate                    {"text": "(English) t"} or "(English, style) t"
                                     when "rewrite_style" is given
  POST /rewrite                      {"text": "(style) t"}
  POST /transform                    {"text": "(instruction) t"}
  GET /health, GET|PATCH /config, GET|POST /dictionary, DELETE /dictionary/{w},
  PUT /dictionary/sync, GET /packs, POST /packs/activate, GET|POST /snippets,
  DELETE /snippets/{t}               small in-memory page-side data

Control paths (never recorded):
  POST /__script    {"path", "method"?, "status"?=200, "json"? | "raw"?, "content_type"?,
                     "headers"?, "delay_ms"?, "body_delay_ms"?, "close"?, "times"?=1 (null: always)}
                    the next `times` matching requests get this reply instead of the default;
                    "delay_ms" waits before the status line, "body_delay_ms" between the
                    headers and the body, "close" drops the connection without a reply
  POST /__sentences {"sentences": [...]}  the grammar of recognisable sentences
  GET  /__requests[?path=P&count=N&timeout_ms=T]  the recorded requests, waiting up to T ms
                    until at least N are recorded (409 when they do not arrive in time); each
                    with "started_at" (request line read), "received_at" (body read) and, once
                    answered, "replied_at" (monotonic clock, seconds) and "handling_ms", the
                    stand-in's own time for it (started_at to replied_at)
  POST /__reset     forgets scripts, recorded requests and page-side data
"""
import argparse
import base64
import hashlib
import http.server
import itertools
import json
import os
import socket
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import multipart  # noqa: E402
import recogniser  # noqa: E402

PACKS = [
    {"id": "medical", "name": "Medical", "description": "Clinical and pharmaceutical terms", "icon": "stethoscope",
     "terms": {"a fib": "AFib", "metoprolol": "metoprolol"}},
    {"id": "legal", "name": "Legal", "description": "Court and contract language", "icon": "scale",
     "terms": {"voir dire": "voir dire"}},
    {"id": "developer", "name": "Developer", "description": "Programming words", "icon": "code",
     "terms": {"get hub": "GitHub", "jason": "JSON"}},
]


def initial_data():
    return {"config": {"stt_provider": "groq", "llm_provider": "groq", "language": "", "processing_enabled": True},
            "terms": {}, "active_packs": [], "snippets": {}}


class Standin:
    def __init__(self, sentences):
        self.lock = threading.Condition()
        self.sentences = list(sentences)
        self.scripts = []
        self.requests = []
        self.data = initial_data()
        self.sequence = itertools.count(1)
        self.connections = itertools.count(1)

    def take_script(self, method, path):
        with self.lock:
            for script in self.scripts:
                if script["path"] == path and script.get("method", method) == method:
                    if script.get("times") is not None:
                        script["times"] -= 1
                        if script["times"] <= 0:
                            self.scripts.remove(script)
                    return script
        return None

    def record(self, entry):
        with self.lock:
            entry["seq"] = next(self.sequence)
            self.requests.append(entry)
            self.lock.notify_all()

    def recorded(self, path, count, timeout_ms):
        deadline = time.monotonic() + timeout_ms / 1000
        with self.lock:
            while True:
                found = [r for r in self.requests if path is None or r["path"] == path]
                remaining = deadline - time.monotonic()
                if len(found) >= count or remaining <= 0:
                    return found, len(found) >= count
                self.lock.wait(remaining)


def describe_parts(parts):
    described = []
    for part in parts:
        entry = {key: part[key] for key in ("name", "filename", "content_type", "headers")}
        entry["size"] = len(part["data"])
        entry["sha256"] = hashlib.sha256(part["data"]).hexdigest()
        entry["base64"] = base64.b64encode(part["data"]).decode()
        fmt = recogniser.wav_format(part["data"])
        entry["wav"] = None if fmt is None else dict(zip(("rate", "channels", "bits", "frames"), fmt))
        described.append(entry)
    return described


def cleaned(text):
    text = text.strip()
    if text:
        text = text[0].upper() + text[1:]
        if text[-1] not in ".!?":
            text += "."
    return text


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive, so connection reuse can be seen
    server_version = "CloudStandin/1"
    standin: Standin

    def setup(self):
        super().setup()
        self.connection_id = next(self.standin.connections)

    def parse_request(self):
        # Called once the request line has been read: the handler's own work begins.
        self.started_at = time.monotonic()
        return super().parse_request()

    def log_message(self, format, *args):  # noqa: A002 - quiet unless asked
        if self.server.verbose:
            super().log_message(format, *args)

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip(), 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def send(self, status, payload=None, raw=None, content_type="application/json", headers=(),
             body_delay_ms=0, entry=None):
        body = raw if raw is not None else json.dumps(payload).encode()
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Access-Control-Allow-Origin", "*")
        for name, value in headers:
            self.send_header(name, value)
        if entry is not None:
            self.replying(entry)
        self.end_headers()
        if body_delay_ms:
            self.wfile.flush()
            time.sleep(body_delay_ms / 1000)
        self.wfile.write(body)
        self.wfile.flush()

    def do_OPTIONS(self):  # CORS preflight of the pages' fetches
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS")
        self.send_header("Access-Control-Allow-Headers", "*")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_PUT(self):
        self.handle_any("PUT")

    def do_PATCH(self):
        self.handle_any("PATCH")

    def do_DELETE(self):
        self.handle_any("DELETE")

    def handle_any(self, method):
        url = urllib.parse.urlsplit(self.path)
        body = self.read_body()
        if url.path.startswith("/__"):
            return self.control(method, url, body)
        entry = self.describe(method, url, body)
        self.standin.record(entry)
        script = self.standin.take_script(method, url.path)
        if script is not None:
            return self.scripted(script, entry)
        try:
            status, payload = self.default_reply(method, url.path, entry)
        except Exception as error:  # a stand-in fault must show as a reply, not a hang
            status, payload = 500, {"error": f"stand-in failed: {error}"}
        self.send(status, payload, entry=entry)

    def replying(self, entry):
        """Stamps the reply's start, as its status line and headers go out: from
        "started_at" (the request line read) to here is the service's own time
        for the request, the client's not."""
        with self.standin.lock:
            entry["replied_at"] = time.monotonic()
            entry["handling_ms"] = (entry["replied_at"] - entry["started_at"]) * 1000

    def describe(self, method, url, body):
        entry = {"method": method, "path": url.path, "query": url.query,
                 "headers": [[name, value] for name, value in self.headers.items()],
                 "header": {name.lower(): value for name, value in self.headers.items()},
                 "size": len(body), "client_port": self.client_address[1], "connection": self.connection_id,
                 "started_at": self.started_at, "received_at": time.monotonic(), "text": None, "json": None, "parts": None,
                 "body_base64": base64.b64encode(body).decode()}
        try:
            entry["text"] = body.decode("utf-8")
            entry["json"] = json.loads(entry["text"]) if entry["text"] else None
        except ValueError:
            pass
        content_type = self.headers.get("Content-Type", "")
        if content_type.startswith("multipart/form-data"):
            try:
                parts = multipart.parse_multipart(content_type, body)
                entry["parts"] = describe_parts(parts)
                entry["_parts"] = parts
            except ValueError as error:
                entry["multipart_error"] = str(error)
        return entry

    def scripted(self, script, entry):
        if script.get("delay_ms"):
            time.sleep(script["delay_ms"] / 1000)
        if script.get("close"):
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if "raw" in script:
            raw = script["raw"]
        else:
            raw = json.dumps(script.get("json", {}))
        self.send(script.get("status", 200), raw=raw, content_type=script.get("content_type", "application/json"),
                  headers=script.get("headers", {}).items(), body_delay_ms=script.get("body_delay_ms", 0),
                  entry=entry)

    def default_reply(self, method, path, entry):
        data = self.standin.data
        request = entry["json"] if isinstance(entry["json"], dict) else {}
        if method == "POST" and path in ("/transcribe", "/transcribe/raw"):
            return self.transcription(path, entry)
        if method == "POST" and path in ("/cleanup", "/translate", "/rewrite", "/transform"):
            text = request.get("text")
            if not isinstance(text, str):
                return 422, {"error": "\"text\" must be a string"}
            if path == "/cleanup":
                result = cleaned(text)
            elif path == "/translate" and "rewrite_style" in request:
                result = f"(English, {request['rewrite_style']}) {text}"
            elif path == "/translate":
                result = f"(English) {text}"
            elif path == "/rewrite":
                result = f"({request.get('style')}) {text}"
            else:
                result = f"({request.get('instruction')}) {text}"
            return 200, {"text": result, "processing_time_ms": 1}
        if method == "GET" and path == "/health":
            return 200, {"status": "ok"}
        if path == "/config" and method in ("GET", "PATCH"):
            if method == "PATCH":
                if "llm_enabled" in request:
                    data["config"]["processing_enabled"] = bool(request["llm_enabled"])
                for key in ("stt_provider", "llm_provider", "language"):
                    if key in request:
                        data["config"][key] = request[key]
            return 200, data["config"]
        if path == "/dictionary" and method == "GET":
            effective = {}
            for pack in PACKS:
                if pack["id"] in data["active_packs"]:
                    effective.update(pack["terms"])
            effective.update(data["terms"])
            return 200, {"terms": data["terms"], "effective_terms": effective, "active_packs": data["active_packs"]}
        if path == "/dictionary" and method == "POST":
            data["terms"][str(request.get("wrong"))] = str(request.get("correct"))
            return 200, {"ok": True}
        if path == "/dictionary/sync" and method == "PUT":
            data["terms"].update({str(k): str(v) for k, v in (request.get("terms") or {}).items()})
            return 200, {"terms": data["terms"]}
        if path.startswith("/dictionary/") and method == "DELETE":
            data["terms"].pop(urllib.parse.unquote(path[len("/dictionary/"):]), None)
            return 200, {"ok": True}
        if path == "/packs" and method == "GET":
            return 200, {"packs": [dict({k: v for k, v in p.items() if k != "terms"}, term_count=len(p["terms"]))
                                   for p in PACKS]}
        if path == "/packs/activate" and method == "POST":
            data["active_packs"] = [str(p) for p in request.get("pack_ids") or []]
            return 200, {"active_packs": data["active_packs"]}
        if path == "/snippets" and method == "GET":
            return 200, {"snippets": data["snippets"]}
        if path == "/snippets" and method == "POST":
            data["snippets"][str(request.get("trigger"))] = str(request.get("expansion"))
            return 200, {"ok": True}
        if path.startswith("/snippets/") and method == "DELETE":
            data["snippets"].pop(urllib.parse.unquote(path[len("/snippets/"):]), None)
            return 200, {"ok": True}
        return 404, {"error": f"no such path: {method} {path}"}

    def transcription(self, path, entry):
        audio = [p for p in entry.get("_parts") or [] if p["name"] == "audio"]
        if not audio:
            return 400, {"error": "missing \"audio\" part"}
        with self.standin.lock:
            sentences = list(self.standin.sentences)
        if not sentences:
            return 503, {"error": "the stand-in knows no sentences to recognise"}
        started = time.monotonic()
        text = recogniser.recognise(audio[0]["data"], sentences)
        elapsed = int((time.monotonic() - started) * 1000)
        if path == "/transcribe/raw":
            return 200, {"text": text}
        return 200, {"text": text, "raw_text": text, "processing_time_ms": elapsed, "commands": []}

    def control(self, method, url, body):
        standin = self.standin
        query = urllib.parse.parse_qs(url.query)
        try:
            request = json.loads(body) if body else {}
        except ValueError:
            return self.send(400, {"error": "control bodies are JSON"})
        if method == "POST" and url.path == "/__script":
            if not isinstance(request.get("path"), str):
                return self.send(400, {"error": "a script needs a \"path\""})
            request.setdefault("times", 1)
            with standin.lock:
                standin.scripts.append(request)
            return self.send(200, {"ok": True})
        if method == "POST" and url.path == "/__sentences":
            sentences = request.get("sentences")
            if not isinstance(sentences, list) or not all(isinstance(s, str) for s in sentences):
                return self.send(400, {"error": "\"sentences\" must be a list of texts"})
            unknown = recogniser.unknown_words(sentences)
            if unknown:
                return self.send(400, {"error": f"words missing from the dictionary: {' '.join(unknown)}"})
            with standin.lock:
                standin.sentences = sentences
            return self.send(200, {"grammar": recogniser.grammar_text(sentences)})
        if method == "GET" and url.path == "/__requests":
            path = query.get("path", [None])[0]
            count = int(query.get("count", ["0"])[0])
            found, complete = standin.recorded(path, count, int(query.get("timeout_ms", ["0"])[0]))
            public = [{k: v for k, v in r.items() if not k.startswith("_")} for r in found]
            return self.send(200 if complete else 409, public)
        if method == "POST" and url.path == "/__reset":
            with standin.lock:
                standin.scripts.clear()
                standin.requests.clear()
                standin.data = initial_data()
            return self.send(200, {"ok": True})
        return self.send(404, {"error": f"no such control path: {method} {url.path}"})


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    verbose = False


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--sentence", action="append", default=[])
    parser.add_argument("--sentences-file", help="one sentence a line")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    sentences = list(args.sentence)
    if args.sentences_file:
        with open(args.sentences_file, encoding="utf-8") as lines:
            sentences += [line.strip() for line in lines if line.strip()]
    unknown = recogniser.unknown_words(sentences)
    if unknown:
        parser.error(f"words missing from the dictionary: {' '.join(unknown)}")

    Handler.standin = Standin(sentences)
    server = Server(("127.0.0.1", args.port), Handler)
    server.verbose = args.verbose
    port = server.server_address[1]
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as out:
            out.write(f"{port}\n")
        os.replace(args.port_file + ".tmp", args.port_file)
    print(f"PORT={port}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

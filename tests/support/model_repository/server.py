#!/usr/bin/env python3
"""A stand-in model repository on 127.0.0.1 for download tests.

Files are served from --folder. The first path segment picks how a reply
goes, so one server covers every case:

  /ok/resolve/main/<file>        the file (200) or 404 when it is missing
  /cut/resolve/main/<file>       headers with the full length, half the body,
                                 then the connection is closed
  /stall/resolve/main/<file>     headers with the full length, 16 bytes, then
                                 nothing until the client gives up
  /trickle/resolve/main/<file>   the file, 4 KiB every 100 ms (a slow line)
  /moved/resolve/main/<file>     302 to /ok/resolve/main/<file>
  /status/<code>/resolve/main/<file>  that status with a short body

GET /__requests answers the paths asked for so far as a JSON list.
Prints PORT=<n> on standard output once it listens.
"""
import argparse
import http.server
import json
import os
import threading
import time

REQUESTS = []
LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    folder = "."

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/__requests":
            with LOCK:
                body = json.dumps(REQUESTS).encode()
            return self.reply(200, body, "application/json")
        with LOCK:
            REQUESTS.append(self.path)
        parts = self.path.strip("/").split("/")
        mode = parts[0] if parts else ""
        if mode == "status" and len(parts) >= 2:
            return self.reply(int(parts[1]), b"repository says no\n")
        if mode == "moved":
            self.send_response(302)
            self.send_header("Location", "/ok/" + "/".join(parts[1:]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        name = parts[-1] if len(parts) >= 4 and parts[1:3] == ["resolve", "main"] else None
        path = os.path.join(self.folder, name) if name and "/" not in name and name not in (".", "..") else None
        if not path or not os.path.isfile(path):
            return self.reply(404, b"Entry not found\n")
        with open(path, "rb") as f:
            data = f.read()
        if mode == "ok":
            return self.reply(200, data)
        if mode == "trickle":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                for start in range(0, len(data), 4096):
                    self.wfile.write(data[start:start + 4096])
                    self.wfile.flush()
                    time.sleep(0.1)
            except OSError:
                pass
            self.close_connection = True
            return
        if mode in ("cut", "stall"):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2] if mode == "cut" else data[:16])
            self.wfile.flush()
            if mode == "stall":
                # Wait until the client closes its end.
                self.connection.settimeout(None)
                try:
                    while self.connection.recv(1024):
                        pass
                except OSError:
                    pass
            self.close_connection = True
            return
        self.reply(404, b"Entry not found\n")

    def reply(self, status, body, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    args = parser.parse_args()
    Handler.folder = args.folder
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT=%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

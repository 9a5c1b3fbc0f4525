"""A release feed on loopback for updater tests.

Serves the files of --root. Two extra paths misbehave on purpose:
/truncated/<file> announces the file's full length but sends half and hangs up,
/status/<code> answers with that HTTP status. Prints the port it listens on as
the first line of standard output."""

import argparse
import http.server
import os
import sys


class FeedHandler(http.server.BaseHTTPRequestHandler):
    root = "."

    def do_GET(self):
        if self.path.startswith("/status/"):
            self.send_error(int(self.path.rsplit("/", 1)[1]))
            return
        truncated = self.path.startswith("/truncated/")
        name = self.path[len("/truncated/"):] if truncated else self.path.lstrip("/")
        path = os.path.join(self.root, os.path.normpath(name))
        if not os.path.isfile(path) or not os.path.realpath(path).startswith(os.path.realpath(self.root)):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[: len(data) // 2] if truncated else data)
        if truncated:
            self.wfile.flush()
            self.close_connection = True

    def log_message(self, format, *args):
        sys.stderr.write("feed: " + (format % args) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    FeedHandler.root = args.root
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FeedHandler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

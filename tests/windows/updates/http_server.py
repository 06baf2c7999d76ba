#!/usr/bin/env python3
"""A loopback HTTP server for the Windows HTTP client's tests, run by ctest
around that suite. start FOLDER: serves on a free port of 127.0.0.1 in the
background, writes the port to FOLDER/port and its process id to FOLDER/pid,
and ends by itself after 10 minutes. stop FOLDER: ends it."""

import http.server
import os
import signal
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if not any(name == "Transfer-Encoding" for name, _ in headers):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        agent = self.headers.get("User-Agent", "")
        if path == "/hello":
            self.reply(200, b"hello from the loopback")
        elif path == "/agent":
            self.reply(200, agent.encode())
        elif path.startswith("/hop/"):
            left = int(path.split("/")[2])
            self.reply(302, headers=[("Location", f"/hop/{left - 1}" if left > 1 else "/hello")])
        elif path == "/to-ftp":
            self.reply(302, headers=[("Location", "ftp://127.0.0.1/x")])
        elif path == "/big":
            self.reply(200, b"x" * 5000)
        elif path == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for _ in range(5):
                self.wfile.write(b"3e8\r\n" + b"y" * 1000 + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        elif path == "/missing":
            self.reply(404, b"not here")
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"z")
            self.wfile.flush()
            time.sleep(8)
        else:
            self.reply(404)


def main():
    command, folder = sys.argv[1], sys.argv[2]
    if command == "stop":
        try:
            with open(os.path.join(folder, "pid")) as f:
                os.kill(int(f.read()), signal.SIGTERM)
        except (OSError, ValueError):
            pass
        return 0
    os.makedirs(folder, exist_ok=True)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if os.fork() != 0:
        # The parent waits for the port, so the suite finds it.
        for _ in range(100):
            if os.path.exists(os.path.join(folder, "port")):
                return 0
            time.sleep(0.05)
        return 1
    os.setsid()
    with open(os.path.join(folder, "pid"), "w") as f:
        f.write(str(os.getpid()))
    with open(os.path.join(folder, "port"), "w") as f:
        f.write(str(server.server_address[1]))
    threading.Timer(600, server.shutdown).start()
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""A stand-in for the Lumvo platform: serves the test pages over real TLS and records every request.
With --http-ports it also answers plain HTTP on those ports (the same pages, routes and log).

Control API (any host):
  POST /__control/reset              forget every request and every added route
  POST /__control/route  {json}      answer a path (optionally on one host) with a canned reply
  GET  /__control/requests           every non-control request so far, oldest first
Pages report what they saw with POST /__report (a JSON body, recorded like any request).
"""

import argparse
import json
import mimetypes
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import urlsplit

PANEL_PATH = "/app/quillnest"
CONTROL_PREFIX = "/__control/"


class State:
    """Routes and the request log, shared by every listening port."""

    def __init__(self, pages: Path):
        self.pages = pages.resolve()
        self.lock = threading.Lock()
        self.routes = {}  # (host or None, path) -> route
        self.requests = []
        self.released = threading.Event()  # set on reset or shutdown: hung replies give up

    def reset(self):
        with self.lock:
            self.routes.clear()
            self.requests.clear()
            self.released.set()
            self.released = threading.Event()

    def add_route(self, route: dict):
        host = route.get("host")
        with self.lock:
            self.routes[(host.lower() if host else None, route["path"])] = route

    def find_route(self, host: str, path: str):
        with self.lock:
            return self.routes.get((host, path)) or self.routes.get((None, path))

    def record(self, entry: dict):
        with self.lock:
            self.requests.append(entry)

    def snapshot(self):
        with self.lock:
            return list(self.requests)

    def page_file(self, name: str):
        """The file under pages/ that a name refers to, or None; never anything outside pages/."""
        candidate = (self.pages / name.lstrip("/")).resolve()
        if candidate.is_file() and self.pages in candidate.parents:
            return candidate
        return None


def check_route(route) -> str:
    """An error text for a malformed route, or the empty text."""
    if not isinstance(route, dict):
        return "route must be a JSON object"
    if not isinstance(route.get("path"), str) or not route["path"].startswith("/"):
        return "route needs a path that starts with /"
    if "status" in route and not isinstance(route["status"], int):
        return "status must be a number"
    if not isinstance(route.get("headers", {}), dict):
        return "headers must be an object"
    if "body" in route and not isinstance(route["body"], str):
        return "body must be a text"
    if "delay" in route and not isinstance(route["delay"], (int, float)):
        return "delay must be a number of seconds"
    return ""


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def version_string(self):
        return "lumvo-standin"

    def log_message(self, fmt, *args):
        sys.stderr.write("standin: %s:%d %s\n" % (self.request_host(), self.server.server_address[1], fmt % args))

    # Every method goes through the same path: record, then answer.
    def do_GET(self):
        self.handle_any()

    do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = do_GET

    def read_body(self) -> bytes:
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            chunks = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def request_host(self) -> str:
        headers = getattr(self, "headers", None)
        host = headers.get("Host", "") if headers else ""
        if host.startswith("["):
            return host.split("]")[0] + "]"
        return host.rsplit(":", 1)[0].lower() if ":" in host else host.lower()

    def handle_any(self):
        state: State = self.server.state
        parts = urlsplit(self.path)
        body = self.read_body()
        if parts.path.startswith(CONTROL_PREFIX):
            return self.control(state, parts.path[len(CONTROL_PREFIX):], body)
        state.record({
            "host": self.request_host(),
            "port": self.server.server_address[1],
            "method": self.command,
            "path": parts.path,
            "query": parts.query,
            "headers": self.header_map(),
            "body": body.decode("utf-8", errors="replace"),
            "t": time.time(),
        })
        if self.command == "OPTIONS":
            return self.reply(204, b"")
        if parts.path == "/__report":
            return self.reply(204, b"")
        route = state.find_route(self.request_host(), parts.path)
        if route is not None:
            return self.answer_route(state, route)
        page = self.default_page(state, parts.path)
        if page is not None:
            return self.reply(200, page.read_bytes(), content_type=self.type_of(page))
        self.reply(404, b"not found\n", content_type="text/plain; charset=utf-8")

    def header_map(self) -> dict:
        headers = {}
        for name, value in self.headers.items():
            key = name.lower()
            headers[key] = headers[key] + ", " + value if key in headers else value
        return headers

    @staticmethod
    def default_page(state: State, path: str):
        if path == PANEL_PATH or path.startswith("/app/"):
            return state.page_file("panel.html")
        if path.startswith("/pages/"):
            return state.page_file(path[len("/pages/"):])
        return state.page_file(path) if path.count("/") == 1 and len(path) > 1 else None

    @staticmethod
    def type_of(path: Path) -> str:
        kind = mimetypes.guess_type(path.name)[0] or "application/octet-stream"
        return kind + "; charset=utf-8" if kind.startswith("text/") or kind.endswith("javascript") else kind

    def answer_route(self, state: State, route: dict):
        released = state.released
        if route.get("hang"):
            # Hold the connection open without a byte of reply until a reset or the end of the run.
            released.wait()
            self.close_connection = True
            return
        if route.get("delay"):
            if released.wait(float(route["delay"])):
                self.close_connection = True
                return
        headers = dict(route.get("headers") or {})
        content_type = next((v for k, v in headers.items() if k.lower() == "content-type"), None)
        headers = {k: v for k, v in headers.items() if k.lower() != "content-type"}
        if route.get("file"):
            page = state.page_file(route["file"])
            if page is None:
                return self.reply(500, b"route file missing\n", content_type="text/plain; charset=utf-8")
            body = page.read_bytes()
            content_type = content_type or self.type_of(page)
        else:
            body = route.get("body", "").encode("utf-8")
            content_type = content_type or "text/plain; charset=utf-8"
        self.reply(int(route.get("status", 200)), body, content_type=content_type, extra=headers)

    def control(self, state: State, action: str, body: bytes):
        if action == "reset" and self.command == "POST":
            state.reset()
            return self.reply_json(200, {"ok": True})
        if action == "route" and self.command == "POST":
            try:
                route = json.loads(body or b"null")
            except ValueError as err:
                return self.reply_json(400, {"error": "route is not JSON: %s" % err})
            problem = check_route(route)
            if problem:
                return self.reply_json(400, {"error": problem})
            state.add_route(route)
            return self.reply_json(200, {"ok": True})
        if action == "requests" and self.command == "GET":
            return self.reply_json(200, state.snapshot())
        self.reply_json(404, {"error": "unknown control call %s %s" % (self.command, action)})

    def reply_json(self, status: int, value):
        self.reply(status, json.dumps(value).encode("utf-8"), content_type="application/json")

    def reply(self, status: int, body: bytes, content_type=None, extra=None):
        self.send_response(status)
        if content_type and status != 204:
            self.send_header("Content-Type", content_type)
        # Nothing may be cached: a test that changes a route must see the new answer.
        self.send_header("Cache-Control", "no-store")
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Headers", "*")
        self.send_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS")
        for name, value in (extra or {}).items():
            for one in value if isinstance(value, list) else [value]:
                self.send_header(name, str(one))
        if status != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD" and status != 204:
            self.wfile.write(body)


class TlsServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port: int, context: ssl.SSLContext, state: State):
        self.context = context
        self.state = state
        super().__init__(("127.0.0.1", port), Handler)

    def get_request(self):
        sock, addr = self.socket.accept()
        # The handshake happens in the connection's own thread, so one slow client cannot stall the others.
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), addr

    def handle_error(self, request, client_address):
        err = sys.exc_info()[1]
        if isinstance(err, (ssl.SSLError, ConnectionError, socket.timeout, BrokenPipeError)):
            sys.stderr.write("standin: connection from %s ended: %s\n" % (client_address[0], err))
            return
        super().handle_error(request, client_address)


class PlainServer(ThreadingHTTPServer):
    """Plain HTTP on the same routes and log: pages served over http, which the shell must refuse."""

    daemon_threads = True

    def __init__(self, port: int, state: State):
        self.state = state
        super().__init__(("127.0.0.1", port), Handler)

    handle_error = TlsServer.handle_error


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--pages", default=str(Path(__file__).resolve().parents[2] / "tests" / "e2e" / "pages"))
    parser.add_argument("--ports", default="443,8443")
    parser.add_argument("--http-ports", default="", help="ports for plain HTTP, comma-separated")
    parser.add_argument("--ready", help="file written once every port listens")
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    context.set_alpn_protocols(["http/1.1"])
    state = State(Path(args.pages))
    servers = [TlsServer(int(port), context, state) for port in args.ports.split(",")]
    servers += [PlainServer(int(port), state) for port in args.http_ports.split(",") if port]
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stderr.write("standin: listening on %s\n" % ", ".join("127.0.0.1:%d" % s.server_address[1] for s in servers))
    if args.ready:
        Path(args.ready).write_text("ready\n")
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    finally:
        state.released.set()


if __name__ == "__main__":
    main()

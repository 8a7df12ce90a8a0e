#!/usr/bin/python3
"""One-request HTTPS server on 127.0.0.1:443 that answers slowly, for the SSO client's time-outs.

  slow_server.py CERT KEY READY_FILE HEADERS_AFTER BODY_AFTER

Reads one request, sends status and headers HEADERS_AFTER seconds after it arrived, then the body
BODY_AFTER seconds later (a negative BODY_AFTER never sends it and holds the connection open).
"""

import socket
import ssl
import sys
import time
from pathlib import Path

BODY = b'{"token":"access","refreshToken":"refresh"}'


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(rest) < length:
        rest += conn.recv(65536)


def main():
    cert, key, ready, headers_after, body_after = sys.argv[1:6]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    listener = socket.create_server(("127.0.0.1", 443))
    Path(ready).write_text("ready\n")
    raw, _ = listener.accept()
    conn = context.wrap_socket(raw, server_side=True)
    read_request(conn)
    time.sleep(float(headers_after))
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n" % len(BODY))
    if float(body_after) < 0:
        time.sleep(60)
        return
    time.sleep(float(body_after))
    conn.sendall(BODY)
    time.sleep(1)
    conn.close()


if __name__ == "__main__":
    main()

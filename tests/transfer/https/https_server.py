#!/usr/bin/env python3
"""A one-file HTTPS server for the TLS download test.

Serves every GET with the given body on 127.0.0.1 (an ephemeral port, printed
on the first line of stdout) using the given certificate and key. A client
that rejects the certificate just ends its connection; the server goes on.
It stops by itself after a fixed time, so it never outlives a test run.
"""
import http.server
import socket
import ssl
import sys
import time

LIFETIME_SECONDS = 120

cert, key, body = sys.argv[1], sys.argv[2], sys.argv[3].encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


socket.setdefaulttimeout(10)
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
server.timeout = 0.5
print(server.server_address[1], flush=True)
deadline = time.monotonic() + LIFETIME_SECONDS
while time.monotonic() < deadline:
    server.handle_request()

#!/usr/bin/env python3
"""A local update server for the sample run: serves the files of one folder
on 127.0.0.1, both to direct requests and to requests sent to it as a proxy
(absolute URI on the request line), with an exact Content-Length.

    sample_update_server.py FOLDER PORT_FILE

Listens on an ephemeral port, writes the port number to PORT_FILE and serves
until it is terminated. Only files inside FOLDER are ever served."""

import http.server
import os
import sys
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path  # absolute URI or plain path
        relative = os.path.normpath(urllib.parse.unquote(path)).lstrip("/\\")
        full = os.path.realpath(os.path.join(self.root, relative))
        if not full.startswith(self.root + os.sep) or not os.path.isfile(full):
            self.send_error(404)
            return
        with open(full, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        sys.stderr.write("server: " + (fmt % args) + "\n")


def main():
    Handler.root = os.path.realpath(sys.argv[1])
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    with open(sys.argv[2], "w") as f:
        f.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()

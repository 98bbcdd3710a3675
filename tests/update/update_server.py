#!/usr/bin/env python3
"""A local stand-in for the maker's version service, for the update check tests.

usage: update_server.py LOG_FILE [CERT_FILE KEY_FILE] [--port PORT] [--route ROUTE]

Binds 127.0.0.1 on a free port (or on PORT), prints the port on one line, then serves until it
is killed. Where PORT cannot be bound it prints "error: ..." on that line instead and exits.
With a certificate and key it speaks HTTPS. Every request path is appended to LOG_FILE.
The first path element chooses the reply, whatever follows it (such as /versioncheck?...):
  /reply/HEX/...            200 with the hex-decoded body
  /padded/LENGTH/HEX/...    200 with the hex-decoded body padded with blanks to LENGTH bytes
  /status404/HEX/...        404 with the hex-decoded body
  /endless/...              200 with a body that never ends
  /held/NAME/HEX/...        200 with the hex-decoded body once the file NAME.release exists
                            beside LOG_FILE (at most 60 s); NAME.waiting appears there as the
                            request starts waiting
With --route, a path that starts with none of these is served as ROUTE + path (for a client
whose address is fixed, such as a bundle built to ask 127.0.0.1:PORT/versioncheck?...).
"""
import argparse
import binascii
import http.server
import os
import ssl
import sys
import threading
import time


ROUTES = ("endless", "held", "reply", "status404", "padded")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        with open(self.server.log_file, "a") as log:
            log.write(self.path + "\n")
        path = self.path
        parts = path.split("/")
        if self.server.route and (len(parts) < 2 or parts[1] not in ROUTES):
            path = self.server.route + path
            parts = path.split("/")
        route = parts[1] if len(parts) > 1 else ""
        try:
            if route == "endless":
                self.send_endless()
            elif route == "held":
                self.wait_for_release(parts[2])
                self.send_body(200, binascii.unhexlify(parts[3]))
            elif route == "reply":
                self.send_body(200, binascii.unhexlify(parts[2]))
            elif route == "status404":
                self.send_body(404, binascii.unhexlify(parts[2]))
            elif route == "padded":
                body = binascii.unhexlify(parts[3])
                self.send_body(200, body + b" " * (int(parts[2]) - len(body)))
            else:
                self.send_body(400, b"unknown route")
        except OSError:
            pass  # the client hung up, as the plug-in does on a body that is too long

    def wait_for_release(self, name):
        folder = os.path.dirname(self.server.log_file)
        release = os.path.join(folder, name + ".release")
        open(os.path.join(folder, name + ".waiting"), "a").close()
        deadline = time.monotonic() + 60
        while not os.path.exists(release) and time.monotonic() < deadline:
            time.sleep(0.01)

    def send_body(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_endless(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.end_headers()
        chunk = b"3.0.28 " + b"x" * 4089
        while True:
            self.wfile.write(chunk)


def exit_with_parent():
    # A test that dies without stopping the server must not leave it running.
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log_file")
    parser.add_argument("tls", nargs="*", metavar="CERT_FILE KEY_FILE")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--route", default="")
    args = parser.parse_args()
    if len(args.tls) not in (0, 2):
        parser.error("a certificate needs its key")
    threading.Thread(target=exit_with_parent, daemon=True).start()
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    except OSError as error:
        print("error: cannot listen on 127.0.0.1:%d: %s" % (args.port, error.strerror), flush=True)
        sys.exit(1)
    server.daemon_threads = True
    server.log_file = args.log_file
    server.route = args.route.rstrip("/")
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

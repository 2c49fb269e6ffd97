#!/usr/bin/python3
"""A peer that nobody in this project wrote: python3-zeroconf advertises a service of
our type with our TXT form and answers HELLO over TLS with a certificate of its own,
and reports every service of our type it resolves. One JSON object per line on
standard output; it ends when standard input closes. Runs inside a test's namespace."""

import argparse
import hashlib
import http.server
import json
import socket
import ssl
import sys
import threading

from zeroconf import IPVersion, ServiceBrowser, ServiceInfo, ServiceStateChange, Zeroconf

SERVICE_TYPE = "_darova-pelmora._tcp.local."
PRINT_LOCK = threading.Lock()


def emit(**record):
    with PRINT_LOCK:
        print(json.dumps(record), flush=True)


def fingerprint_of(cert_file):
    with open(cert_file) as pem:
        der = ssl.PEM_cert_to_DER_cert(pem.read())
    return hashlib.sha1(der).hexdigest()


def serve_hello(args, fingerprint):
    register = {
        "alias": args.name,
        "deviceModel": "Zeroconf",
        "deviceType": "linux",
        "fingerprint": fingerprint,
        "port": args.port,
        "version": "F10",
    }

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            asker = json.loads(self.rfile.read(length) or b"{}")
            if self.path != "/darova/tarvel/hello":
                self.send_error(404)
                return
            emit(event="hello", alias=asker.get("alias"), fingerprint=asker.get("fingerprint"))
            body = json.dumps(register).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *_):
            pass

    server = http.server.ThreadingHTTPServer((args.address, args.port), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()

    fingerprint = fingerprint_of(args.cert)
    server = serve_hello(args, fingerprint)
    zc = Zeroconf(interfaces=[args.address], ip_version=IPVersion.V4Only)
    info = ServiceInfo(
        SERVICE_TYPE,
        f"{args.name}.{SERVICE_TYPE}",
        addresses=[socket.inet_aton(args.address)],
        port=args.port,
        properties={"v": "F10", "fp": fingerprint, "ip4": args.address},
        server="zeroconf-peer.local.",
    )
    zc.register_service(info)

    def on_change(zeroconf, service_type, name, state_change):
        if state_change is ServiceStateChange.Removed:
            emit(event="removed", name=name[: -len(SERVICE_TYPE) - 1])
            return
        found = zeroconf.get_service_info(service_type, name, timeout=3000)
        if found is None:
            return
        txt = {key.decode(): (value or b"").decode() for key, value in found.properties.items()}
        emit(
            event="resolved",
            name=name[: -len(SERVICE_TYPE) - 1],
            port=found.port,
            txt=txt,
            addresses=found.parsed_addresses(),
        )

    browser = ServiceBrowser(zc, SERVICE_TYPE, handlers=[on_change])
    emit(event="ready", fingerprint=fingerprint)
    sys.stdin.read()
    browser.cancel()
    zc.unregister_service(info)
    zc.close()
    server.shutdown()


if __name__ == "__main__":
    main()

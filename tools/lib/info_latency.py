#!/usr/bin/python3
"""A second peer asking a Pelmora server on loopback for its info, one request every
50 ms, each on a connection of its own (TLS handshake included, as a peer that comes
by does), from 127.0.0.2 to 127.0.0.41 in turn: the server answers at most 60 info
requests a minute from one address, so each address asks once every 2 s. Runs only
inside the namespaces of tools/bench.

  info_latency.py <port> <stop file>

Once the stop file exists, prints "worst <ms> median <ms> requests <n> failed <n>"; a
request that gets no answer within 10 s counts as failed and as 10000 ms.

ask_info is the one info request of the benches (load_attacks.py asks it too)."""
import os
import socket
import ssl
import statistics
import sys
import time

TIMEOUT_S = 10
PEERS = ["127.0.0.%d" % n for n in range(2, 42)]

context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE


def ask_info(port, device_id, source=None):
    """One info request on a connection of its own: the milliseconds until the answer's
    head and that head, or None when no answer came within TIMEOUT_S."""
    request = ("GET /darova/tarvel/info?deviceId=%s HTTP/1.1\r\nHost: 127.0.0.1\r\n"
               "Connection: close\r\n\r\n" % device_id).encode("ascii")
    start = time.monotonic()
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as raw:
            if source is not None:
                raw.bind((source, 0))
            raw.settimeout(TIMEOUT_S)
            raw.connect(("127.0.0.1", port))
            with context.wrap_socket(raw) as tls:
                tls.sendall(request)
                reply = b""
                while b"\r\n\r\n" not in reply:
                    chunk = tls.recv(4096)
                    if not chunk:
                        break
                    reply += chunk
    except OSError:
        return None
    if not reply.startswith(b"HTTP/1.1 "):
        return None
    return (time.monotonic() - start) * 1000, reply


def main(port, stop):
    times = []
    failed = 0
    while not os.path.exists(stop):
        answer = ask_info(port, "second", source=PEERS[len(times) % len(PEERS)])
        if answer is None or not answer[1].startswith(b"HTTP/1.1 200"):
            failed += 1
            times.append(TIMEOUT_S * 1000.0)
        else:
            times.append(answer[0])
        time.sleep(0.05)
    if not times:
        times = [0.0]
    print("worst %.1f median %.1f requests %d failed %d" % (max(times), statistics.median(times), len(times), failed))


if __name__ == "__main__":
    main(int(sys.argv[1]), sys.argv[2])

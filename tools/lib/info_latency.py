#!/usr/bin/python3
"""A second peer asking a Pelmora server on loopback for its info, one request every
50 ms, each on a connection of its own (TLS handshake included, as a peer that comes
by does), from 127.0.0.2 to 127.0.0.41 in turn: the server answers at most 60 info
requests a minute from one address, so each address asks once every 2 s. Runs only
inside the namespaces of tools/bench.

  info_latency.py <port> <stop file>

Once the stop file exists, prints "worst <ms> median <ms> requests <n> failed <n>"; a
request that gets no answer within 10 s counts as failed and as 10000 ms."""
import os
import socket
import ssl
import statistics
import sys
import time

PORT = int(sys.argv[1])
STOP = sys.argv[2]
PEERS = ["127.0.0.%d" % n for n in range(2, 42)]
TIMEOUT_S = 10
INFO = b"GET /darova/tarvel/info?deviceId=second HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"

context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE


def one_request(peer):
    start = time.monotonic()
    try:
        raw = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        raw.bind((peer, 0))
        raw.settimeout(TIMEOUT_S)
        raw.connect(("127.0.0.1", PORT))
        with context.wrap_socket(raw) as tls:
            tls.sendall(INFO)
            reply = b""
            while b"\r\n\r\n" not in reply:
                chunk = tls.recv(4096)
                if not chunk:
                    break
                reply += chunk
        if reply.startswith(b"HTTP/1.1 200"):
            return (time.monotonic() - start) * 1000
    except OSError:
        pass
    return None


times = []
failed = 0
while not os.path.exists(STOP):
    taken = one_request(PEERS[len(times) % len(PEERS)])
    if taken is None:
        failed += 1
        times.append(TIMEOUT_S * 1000.0)
    else:
        times.append(taken)
    time.sleep(0.05)
if not times:
    times = [0.0]
print("worst %.1f median %.1f requests %d failed %d" % (max(times), statistics.median(times), len(times), failed))

#!/usr/bin/python3
"""Hostile load against a Pelmora server on loopback, beside a good peer's info
requests. Runs only inside the namespaces of tools/bench: every address is 127.0.0.x.

  load_attacks.py <port> <multicast group> <multicast port>

Prints one line per attack: the good peer's info latency (median and worst of 20
requests, ms, and how many were answered within a second) while it runs, and the same
without attack first. The many-address loads come from 127.0.0.2 to 127.0.0.17, each
address at what the server lets one address hold."""
import socket
import ssl
import statistics
import sys
import threading
import time

# The import below leaves no byte-code cache in the source tree.
sys.dont_write_bytecode = True
from info_latency import ask_info  # noqa: E402

PORT = int(sys.argv[1])
GROUP = sys.argv[2]
MCAST_PORT = int(sys.argv[3])
ATTACKER = "127.0.0.2"
# One machine may hold many addresses.
MANY_ADDRESSES = ["127.0.0.%d" % n for n in range(2, 18)]
HELLO_HEAD = b"POST /darova/tarvel/hello HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{"

context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE


def good_peer_latency(samples=20):
    times = []
    for _ in range(samples):
        answer = ask_info(PORT, "bench")
        times.append(answer[0] if answer is not None else float("inf"))
        time.sleep(0.05)
    finite = [t for t in times if t != float("inf")]
    failed = len(times) - len(finite)
    within = len([t for t in finite if t <= 1000])
    if not finite:
        return "no answer"
    return "median %.1f ms, worst %.1f ms, %d failed, %d of %d within 1 s" % (
        statistics.median(finite), max(finite), failed, within, len(times))


def with_load(text):
    """The text with the machine's 1-minute load average beside it."""
    with open("/proc/loadavg", encoding="ascii") as f:
        return "%s [load %s]" % (text, f.read().split()[0])


def attacker_socket(source=ATTACKER):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((source, 0))
    s.setblocking(True)
    s.settimeout(5)
    return s


def silent(count, source=ATTACKER):
    held = []
    for _ in range(count):
        s = attacker_socket(source)
        try:
            s.connect(("127.0.0.1", PORT))
        except OSError:
            pass
        held.append(s)
    return held


def tls_connections(count, first_bytes, source=ATTACKER):
    held = []
    for _ in range(count):
        try:
            s = attacker_socket(source)
            s.connect(("127.0.0.1", PORT))
            t = context.wrap_socket(s)
            t.sendall(first_bytes)
            held.append(t)
        except OSError:
            pass
    return held


def trickle(held, stop):
    while not stop.is_set():
        for t in held:
            try:
                t.send(b"X")
            except OSError:
                pass
        stop.wait(1.0)


def flood_datagrams(stop):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton("127.0.0.1"))
    port = 1
    while not stop.is_set():
        for _ in range(1000):
            s.sendto(b"F10|attacker|%d" % port, (GROUP, MCAST_PORT))
            port = port % 65535 + 1
        stop.wait(0.1)


def from_many_addresses(per_address):
    held = []
    for source in MANY_ADDRESSES:
        held += per_address(source)
    return held


def run(name, start):
    stop = threading.Event()
    held = start(stop)
    time.sleep(0.5)
    print(with_load("%-36s %s" % (name, good_peer_latency())), flush=True)
    stop.set()
    for s in held or []:
        try:
            s.close()
        except OSError:
            pass
    time.sleep(0.5)


def in_thread(target):
    def start(stop):
        threading.Thread(target=target, args=(stop,), daemon=True).start()
        return []
    return start


def with_trickle(held_factory):
    def start(stop):
        held = held_factory()
        threading.Thread(target=trickle, args=(held, stop), daemon=True).start()
        return held
    return start


print(with_load("%-36s %s" % ("no attack", good_peer_latency())), flush=True)
run("300 silent TCP connections", lambda stop: silent(300))
run("200 TLS heads, a byte a second", with_trickle(lambda: tls_connections(200, b"GET /darova/tarvel/info")))
run("20 stranger offers of 16 MiB", with_trickle(lambda: tls_connections(
    20, b"POST /darova/tarvel/pre-upload HTTP/1.1\r\nHost: x\r\nContent-Length: 16777216\r\n\r\n[")))
run("1,000 idle TLS connections", lambda stop: tls_connections(1000, b""))
run("multicast flood, 10,000 a second", in_thread(flood_datagrams))
run("16 addresses x 8 stalled handshakes", lambda stop: from_many_addresses(lambda a: silent(8, a)))
run("16 addresses x 32 slow hello bodies", with_trickle(lambda: from_many_addresses(
    lambda a: tls_connections(32, HELLO_HEAD, a))))
print(with_load("%-36s %s" % ("after the attacks", good_peer_latency())), flush=True)

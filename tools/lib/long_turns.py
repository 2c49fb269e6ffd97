#!/usr/bin/python3
"""The event loop's long turns during a benchmark, from the probe's "turns" file, and,
with a perf recording taken with -k monotonic, what the main thread ran in each.

  long_turns.py <turns file> [<perf.data>]

Prints how many turns took over 20 and over 50 ms, then the longest ones: when each
began (seconds since the probe's stall-reset), how long it took and, from perf, the
program's own functions that were on the main thread's stack in most of its samples
(the share of samples beside each) and the leaf functions it spent most in."""
import collections
import re
import subprocess
import sys

SHOWN_TURNS = 12
FRAMES = 12
LEAF_FRAMES = 4
# The event loop itself, under every sample: what ran is found below these.
LOOP_FRAMES = re.compile(r"^(\[unknown\]|_start|__libc_start|main$|pelmora::\(anonymous namespace\)::run$|"
                         r"QCoreApplication::exec|QEventLoop::exec|QEventDispatcher|g_main_context_|"
                         r"QCoreApplication::notifyInternal2|QApplication::notify|QApplicationPrivate::notify_helper|"
                         r"QGuiApplication::notify|QCoreApplicationPrivate::sendPostedEvents|QCoreApplication::sendPostedEvents)")


def read_turns(path):
    since = 0.0
    turns = []
    with open(path, encoding="ascii") as lines:
        for line in lines:
            fields = line.split()
            if fields[0] == "since":
                since = float(fields[1])
            elif len(fields) == 3:
                turns.append((float(fields[0]), float(fields[1]), int(fields[2])))
    return since, turns


def short(symbol):
    # Argument lists and templates make C++ names long; the qualified name says enough.
    symbol = re.sub(r"\(.*\)( const)?$", "", symbol)
    while True:
        shorter = re.sub(r"<[^<>]*>", "", symbol)
        if shorter == symbol:
            break
        symbol = shorter
    return symbol[:110]


def main_thread_samples(perf_data, start, end):
    """[frames leaf first] of each sample taken on the process's main thread from start
    to end: only those are unwound, which a long recording needs."""
    script = subprocess.run(["perf", "script", "-i", perf_data, "--time", "%.6f,%.6f" % (start, end),
                             "-F", "pid,tid,ip,sym"],
                            capture_output=True, text=True, errors="replace", check=False).stdout
    samples = []
    current = None
    for line in script.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith((" ", "\t")) or re.match(r"\s*\d+/\d+\s*$", line):
            head = re.match(r"\s*(\d+)/(\d+)", line)
            current = None
            if head and head.group(1) == head.group(2):
                current = []
                samples.append(current)
        elif current is not None:
            parts = line.split(None, 1)
            current.append(short(parts[1] if len(parts) > 1 else parts[0]))
    return samples


def sample_rate(perf_data):
    header = subprocess.run(["perf", "report", "-i", perf_data, "--header-only"],
                            capture_output=True, text=True, errors="replace", check=False).stdout
    found = re.search(r"sample_freq[^=]*= (\d+)", header)
    return int(found.group(1)) if found else 0


def main(turns_path, perf_data=None):
    since, turns = read_turns(turns_path)
    print("long turns: %d over 20 ms, %d over 50 ms" % (len(turns), sum(1 for t in turns if t[2] > 50)))
    rate = sample_rate(perf_data) if perf_data else 0
    for start, end, ms in sorted(turns, key=lambda t: -t[2])[:SHOWN_TURNS]:
        inside = main_thread_samples(perf_data, start, end) if perf_data else []
        on_cpu = " (on a CPU %d%% of it)" % min(100, 100 * len(inside) * 1000 // (rate * ms)) if rate else ""
        print("  at %7.2f s: %d ms%s" % (start - since, ms, on_cpu))
        if not inside:
            continue
        below = collections.Counter()
        leaves = collections.Counter()
        for frames in inside:
            below.update(set(f for f in frames if not LOOP_FRAMES.match(f)))
            if frames:
                leaves[frames[0]] += 1
        for frame, count in below.most_common(FRAMES):
            print("      %3d%%  %s" % (100 * count // len(inside), frame))
        print("      leaves: " + "; ".join("%d%% %s" % (100 * c // len(inside), f) for f, c in leaves.most_common(LEAF_FRAMES)))


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    main(*sys.argv[1:])

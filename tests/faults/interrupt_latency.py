#!/usr/bin/env python3
"""Measures how long vidlo takes to end after SIGINT at random moments.

The time runs to the end of the process, so it includes the kernel's
release of the program's memory (tens of ms for a few hundred MB).

Not a test (nothing is asserted): it prints, for each workload, how many runs
were interrupted and the longest time from the signal to the interrupt
message and to the program's end.

    tests/faults/interrupt_latency.py build/vidlo [runs-per-workload]
"""
import os
import random
import signal
import subprocess
import sys
import tempfile
import time


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def table(rows, cols, cats, rng, title="T"):
    lines = [title, "%d %d" % (rows, cols)]
    for _ in range(rows):
        lines.append(" ".join(str(rng.randrange(c)) for c in cats))
    return "\n".join(lines) + "\n"


def workloads(d):
    rng = random.Random(7)
    w = []
    # Every single succedent column discarded: 2^36 supersets to skip.
    rows = [[0] + [0] * 36, [1] + [0] * 36, [0] + [1] * 36, [1] + [1] * 36]
    write(d + "/skip.dat", "T\n4 37\n" + "\n".join(" ".join(map(str, r)) for r in rows) + "\n")
    w.append(("4 x 37, pruned supersets skipped", ["-d", d + "/skip.dat"],
              "1\n" + " ".join(str(i) for i in range(2, 38)) + "\n60\n0\n", 3.0))
    # Random data over many columns at 50 % / 5 %.
    write(d + "/wide.dat", table(60, 40, [5] * 40, rng))
    w.append(("60 x 40 random, 20 + 20 columns, 50 %/5 %", ["-d", d + "/wide.dat"],
              " ".join(str(i) for i in range(1, 21)) + "\n" +
              " ".join(str(i) for i in range(21, 41)) + "\n50\n5\n", 3.0))
    write(d + "/five.dat", table(5, 60, [5] * 60, rng))
    w.append(("5 x 60 random, 30 + 30 columns, 50 %/5 %", ["-d", d + "/five.dat"],
              " ".join(str(i) for i in range(1, 31)) + "\n" +
              " ".join(str(i) for i in range(31, 61)) + "\n50\n5\n", 3.0))
    # Loading a tall file, then many pairs over it.
    write(d + "/tall.dat", table(1000000, 6, [7] * 6, rng))
    w.append(("1000000 x 6 loading and search", ["-d", d + "/tall.dat"],
              "1 2 3\n4 5 6\n0\n0\n", 0.2))
    # Distinct rows: no collapsing, large groups to sort per pair.
    write(d + "/distinct.dat", table(500000, 4, [1000] * 4, rng))
    w.append(("500000 x 4 of 1000 categories, 0 %/0 %", ["-d", d + "/distinct.dat", "-t"],
              "1 2\n3 4\n0\n0\n", 2.0))
    # Rows all distinct over the chosen columns: millions of one-row groups
    # per pair, sorted and counted.
    with open(d + "/unique.dat", "w") as f:
        f.write("T\n2000000 4\n")
        f.write("".join("%d %d %d %d\n" % (rng.randrange(100000), rng.randrange(100000),
                                           rng.randrange(1000), rng.randrange(1000))
                        for _ in range(2000000)))
    w.append(("2000000 x 4 distinct rows, 90 %/50 %", ["-d", d + "/unique.dat"],
              "1 2\n3 4\n90\n50\n", 1.0))
    return w


def wait_handler(pid):
    for _ in range(10000):
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("SigCgt:") and int(line.split()[1], 16) & (1 << (signal.SIGINT - 1)):
                        return
        except FileNotFoundError:
            return
        time.sleep(0.0002)


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    rng = random.Random(12345)
    with tempfile.TemporaryDirectory() as d:
        for name, args, answers, span in workloads(d):
            write(d + "/in", answers)
            worst, worst_msg, interrupted = 0.0, 0.0, 0
            for _ in range(runs):
                with open(d + "/in") as stdin, open(os.devnull, "w") as out, open(d + "/err", "w") as err:
                    p = subprocess.Popen([binary] + args, stdin=stdin, stdout=out, stderr=err)
                    wait_handler(p.pid)
                    time.sleep(rng.uniform(0, span))
                    sent = time.monotonic()
                    p.send_signal(signal.SIGINT)
                    # The message is written before the memory is released.
                    shown = None
                    while p.poll() is None and time.monotonic() - sent < 60:
                        with open(d + "/err") as f:
                            if "prerusen" in f.read():
                                shown = time.monotonic() - sent
                                break
                        time.sleep(0.0005)
                    try:
                        p.wait(timeout=60)
                    except subprocess.TimeoutExpired:
                        p.kill()
                        p.wait()
                    took = time.monotonic() - sent
                    if shown is not None:
                        worst_msg = max(worst_msg, shown)
                with open(d + "/err") as f:
                    if "prerusen" in f.read():
                        interrupted += 1
                        worst = max(worst, took)
            print("%-45s %2d/%d interrupted, message after %.3f s, end after %.3f s at most"
                  % (name, interrupted, runs, worst_msg, worst))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""load_vs_cat.py <new> <base> <data dir> <rounds>: the tall table searched
for one pair (antecedent 1, succedent 6), so that the run is the load, by
both binaries, beside cat of the same bytes into /dev/null, in interleaved
rounds (new, cat, base, cat, ...). Prints per binary the medians of wall
and cpu seconds and the medians of the per-round ratios to the cat of its
own round."""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def timed(cmd, stdin_path=None):
    with open(stdin_path or os.devnull, "rb") as inp, open(os.devnull, "wb") as null:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdin=inp, stdout=null, stderr=null)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(cmd))
    return wall, usage.ru_utime + usage.ru_stime


def main():
    new, base, data, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    dat = os.path.join(data, "tall.dat")
    with tempfile.NamedTemporaryFile("w", suffix=".ans", delete=False) as f:
        f.write("1\n6\n70\n5\n")
        answers = f.name
    cat = ["cat", dat]  # its standard output is /dev/null
    figures = {new: [], base: []}
    for _ in range(rounds):
        for b in (new, base):
            run = timed([b, "-d", dat, "-o", os.devnull], answers)
            figures[b].append((run, timed(cat)))
    os.unlink(answers)
    for label, b in (("new", new), ("base", base)):
        f = figures[b]
        print("%-4s one pair of tall: %.4f s wall, %.4f s cpu; cat %.4f s wall, %.4f s cpu; "
              "run / cat %.2f wall, %.2f cpu" % (
                  label, statistics.median(x[0][0] for x in f), statistics.median(x[0][1] for x in f),
                  statistics.median(x[1][0] for x in f), statistics.median(x[1][1] for x in f),
                  statistics.median(x[0][0] / x[1][0] for x in f),
                  statistics.median(x[0][1] / x[1][1] if x[1][1] > 0 else float("nan") for x in f)))


main()

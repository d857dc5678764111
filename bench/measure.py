#!/usr/bin/env python3
"""Times vidlo on the benchmark shapes and prints the table.

measure.py <build dir> <data dir> <runs>: for every shape runs
<build>/vidlo -d <data> -o <report> with the answers on standard input
<runs> times and takes the median wall time and the median CPU time
(user + system, less disturbed by other load); the peak memory is the largest
resident set of one more run (/usr/bin/time -f %M). Pairs come from vidlo_pairs, which runs
the same search in-process; its report must equal vidlo's byte for byte.
"""
import os
import statistics
import subprocess
import sys
import time

SHAPES = ["survey", "many", "tall", "allrules", "output", "unique", "distinct", "wide"]
# The output-bound shape writes every rule with its four-fold table.
EXTRA = {"output": ["-t"]}


def peak_kb(cmd, stdin_path, report_dir):
    # A child's ru_maxrss counts the pages it had as a fork of this Python
    # process; /usr/bin/time measures the program alone.
    out = os.path.join(report_dir, "peak.txt")
    with open(stdin_path, "rb") as answers, open(os.devnull, "wb") as null:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out] + cmd, stdin=answers,
                       stdout=null, stderr=null, check=True)
    with open(out) as f:
        return int(f.read().split()[-1])


def run_once(cmd, stdin_path):
    with open(stdin_path, "rb") as answers, open(os.devnull, "wb") as null:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdin=answers, stdout=null, stderr=null)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("vidlo failed: %s" % " ".join(cmd))
    return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    build, data, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    vidlo = os.path.join(build, "vidlo")
    pairs_tool = os.path.join(build, "bench", "vidlo_pairs")
    print("%-9s %9s %7s %8s %9s %9s %9s" % ("shape", "rows", "pairs", "rules", "seconds",
                                            "cpu s", "peak MB"))
    for shape in SHAPES:
        dat = os.path.join(data, shape + ".dat")
        ans = os.path.join(data, shape + ".ans")
        report = os.path.join(data, shape + ".out")
        times, cpus = [], []
        for _ in range(runs):
            t, c, _ = run_once([vidlo, "-d", dat, "-o", report] + EXTRA.get(shape, []), ans)
            times.append(t)
            cpus.append(c)
        peak = peak_kb([vidlo, "-d", dat, "-o", report] + EXTRA.get(shape, []), ans, data)
        check = os.path.join(data, shape + ".pairs.out")
        got = subprocess.run([pairs_tool, dat, ans, check] + EXTRA.get(shape, []),
                             capture_output=True, text=True, check=True)
        pairs = int(got.stderr.strip().splitlines()[-1])
        with open(report, "rb") as f:
            body = f.read()
        with open(check, "rb") as f:
            if f.read() != body:
                sys.exit("vidlo_pairs report differs from vidlo's for " + shape)
        rules = body.count(b"\nJestlize ")
        with open(dat, "rb") as f:
            f.readline()
            rows = int(f.readline().split()[0])
        print("%-9s %9d %7d %8d %9.4f %9.4f %9.1f" % (shape, rows, pairs, rules,
                                                      statistics.median(times),
                                                      statistics.median(cpus),
                                                      peak / 1024.0))


main()

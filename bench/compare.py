#!/usr/bin/env python3
"""compare.py <new> <base> <data dir> <rounds> <shape>...: interleaved rounds
of both binaries on each shape (the output-bound shape with -t), reports
compared byte for byte, and per shape the medians of wall and cpu seconds of
each binary and the medians of the per-round ratios new / base. A baseline
that runs longer than 60 s on a shape (the wide pruned one) is stopped and
shown as such. Last, cat writing the output-bound report to a file, timed
with the file opened outside the clock and with cat opening it itself, and
the new binary's output-bound wall time over each, and both writing into a
file that does not exist yet."""
import os
import statistics
import subprocess
import sys
import time

LIMIT = 60.0


def run(cmd, stdin_path, out_path):
    with open(stdin_path, "rb") as answers, open(os.devnull, "wb") as null:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdin=answers, stdout=null, stderr=null)
        try:
            _, status, usage = wait_limit(proc)
        except TimeoutError:
            return None
        wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(cmd))
    return wall, usage.ru_utime + usage.ru_stime


def wait_limit(proc):
    deadline = time.perf_counter() + LIMIT
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid != 0:
            return pid, status, usage
        if time.perf_counter() > deadline:
            proc.kill()
            os.wait4(proc.pid, 0)
            raise TimeoutError
        time.sleep(0.002)


def main():
    new, base, data, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    shapes = sys.argv[5:]
    print("%-9s %9s %9s %9s %9s %8s %8s" % ("shape", "new wall", "new cpu", "base wall",
                                            "base cpu", "wall x", "cpu x"))
    walls_of = {}
    for shape in shapes:
        dat = os.path.join(data, shape + ".dat")
        ans = os.path.join(data, shape + ".ans")
        extra = ["-t"] if shape == "output" else []
        outs = {b: os.path.join(data, shape + (".new" if b == new else ".base")) for b in (new, base)}
        figures = {new: [], base: []}
        stopped = False
        for _ in range(rounds):
            for b in (new, base):
                if b == base and stopped:
                    continue
                r = run([b, "-d", dat, "-o", outs[b]] + extra, ans, outs[b])
                if r is None:
                    stopped = True
                    continue
                figures[b].append(r)
        nw = statistics.median(f[0] for f in figures[new])
        nc = statistics.median(f[1] for f in figures[new])
        walls_of[shape] = nw
        if stopped or not figures[base]:
            print("%-9s %9.4f %9.4f %9s %9s %8s %8s" % (shape, nw, nc, "> %d s" % LIMIT, "", "", ""))
            continue
        with open(outs[new], "rb") as a, open(outs[base], "rb") as b:
            if a.read() != b.read():
                sys.exit("reports differ for " + shape)
        bw = statistics.median(f[0] for f in figures[base])
        bc = statistics.median(f[1] for f in figures[base])
        rw = statistics.median(x[0] / y[0] for x, y in zip(figures[new], figures[base]))
        rc = statistics.median(x[1] / y[1] if y[1] > 0 else float("nan")
                               for x, y in zip(figures[new], figures[base]))
        print("%-9s %9.4f %9.4f %9.4f %9.4f %8.2f %8.2f" % (shape, nw, nc, bw, bc, 1 / rw, 1 / rc))
    if "output" in shapes:
        # Two ways to time cat: with the file opened (and truncated) before
        # the clock starts and closed after it stops, and with cat's shell
        # opening and closing it, as vidlo does its -o file. They differ
        # because ext4 starts writing back a file that was truncated and
        # written again when it is closed (auto_da_alloc): that close costs
        # about as much as the copy itself.
        report = os.path.join(data, "output.new")
        dst_path = os.path.join(data, "cat.out")
        opened, own = [], []
        for _ in range(rounds):
            with open(report, "rb") as src, open(dst_path, "wb") as dst:
                start = time.perf_counter()
                subprocess.run(["cat"], stdin=src, stdout=dst, check=True)
                opened.append(time.perf_counter() - start)
            start = time.perf_counter()
            subprocess.run(["sh", "-c", 'exec cat "$0" > "$1"', report, dst_path], check=True)
            own.append(time.perf_counter() - start)
        size = os.path.getsize(report)
        for label, walls in (("the file opened before the clock", opened),
                             ("cat opening and closing the file", own)):
            cat = statistics.median(walls)
            print("cat of the output-bound report (%d bytes), %s: %.4f s wall; "
                  "new output / cat %.2f" % (size, label, cat, walls_of["output"] / cat))
        # Both into a file that does not exist yet, removed before each run
        # outside the clock: no write-back on close for either.
        fresh = os.path.join(data, "fresh.out")
        ans = os.path.join(data, "output.ans")
        dat = os.path.join(data, "output.dat")
        pairs = []
        for _ in range(rounds):
            if os.path.exists(fresh):
                os.unlink(fresh)
            r = run([new, "-t", "-d", dat, "-o", fresh], ans, fresh)
            os.unlink(fresh)
            start = time.perf_counter()
            subprocess.run(["sh", "-c", 'exec cat "$0" > "$1"', report, fresh], check=True)
            cat = time.perf_counter() - start
            os.unlink(fresh)
            pairs.append((r[0], cat))
        print("into a new file: new output %.4f s, cat %.4f s wall; the median of the per-round "
              "ratios new output / cat %.2f" % (statistics.median(p[0] for p in pairs),
                                                statistics.median(p[1] for p in pairs),
                                                statistics.median(p[0] / p[1] for p in pairs)))
    print("wall x, cpu x: base / new, the median of the per-round ratios")


main()

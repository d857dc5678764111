#!/usr/bin/env python3
"""Writes a description file of N column names and a vidlo report (-t) of R
rules over them, for timing vidlo-rules -p with many names:

  bench/many_names.py N R out-prefix   # writes out-prefix.desc, out-prefix.txt

Names share their first bytes ("column 00042 of the survey"), as real
descriptions do."""
import random
import struct
import sys


def pct(x):
    # vidlo prints 100 times a float with two decimals.
    f = struct.unpack("f", struct.pack("f", x))[0]
    return "%.2f" % (f * 100)


def main():
    n, r, prefix = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    names = ["column %05d of the survey" % k for k in range(n)]
    with open(prefix + ".desc", "w") as f:
        f.write("".join(name + "\n" for name in names))
    rng = random.Random(1)
    total = 10000
    out = []
    for k in range(r):
        ante = rng.sample(range(n), 2)
        suc = rng.randrange(n)
        a, b, c = 100 + k % 900, 50 + k % 37, 400 + k % 91
        d = total - a - b - c
        out.append("\nJestlize %s a %s potom %s \nSe spolehlivosti %s%% a podporou %s%%\n\t%d %d\n\t%d %d\n" % (
            names[ante[0]] + "[1]", names[ante[1]] + "[2]", names[suc] + "[1]",
            pct(a / (a + b)), pct(a / total), a, b, c, d))
    with open(prefix + ".txt", "w") as f:
        f.write("".join(out))


main()

#!/usr/bin/env python3
"""A very wide CSV table for the memory of vidlo-csv: COLS columns named c0,
c1, ... and ROWS rows of random values 0-6 (or, with --decimals, of random
decimals with three digits after the point). Usage:
csv_wide.py COLS ROWS OUT.csv [--decimals]"""
import random, sys
cols, rows, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
decimals = '--decimals' in sys.argv[4:]
rng = random.Random(1 if not decimals else 3)
with open(out, 'w') as f:
    f.write(','.join('c%d' % k for k in range(cols)) + '\n')
    for r in range(rows):
        if decimals:
            f.write(','.join('%.3f' % rng.random() for k in range(cols)) + '\n')
        else:
            f.write(','.join(str(rng.randrange(7)) for k in range(cols)) + '\n')

#!/usr/bin/env python3
"""A CSV table on which supervised binning accepts a cut at every block:
ROWS rows of x (the row number, a distinct decimal each) and a class that
alternates between A and B every 100 rows. Each cut peels one block off a
range, so the ranges cut in turn shrink slowly: a cut that rescans its
range's cases costs rows^2 / 200 in all. Usage: alternating_blocks.py ROWS OUT.csv"""
import sys
rows = int(sys.argv[1])
with open(sys.argv[2], 'w') as f:
    f.write('x,class\n')
    for i in range(rows):
        f.write('%d.5,%s\n' % (i, 'AB'[(i // 100) % 2]))

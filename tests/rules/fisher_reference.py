#!/usr/bin/env python3
"""Reference values of the one-sided Fisher exact test, P[X >= a], for the
test table in fisher_tests.cpp.

Computed with mpmath at 60 significant digits by plain summation of the
hypergeometric probabilities from a upwards (no tail switching, no
saddle-point terms), starting from mpmath's own binomial coefficients. Prints
one C++ initialiser line per table: a, b, c, d, and the natural log of p to
22 significant digits (p itself may lie far below the smallest double).

Run: python3 tests/rules/fisher_reference.py > table.inc   (needs python3-mpmath)
"""
import mpmath as mp

mp.mp.dps = 60

CASES = [
    # small tables, every corner
    (1, 0, 0, 0), (0, 1, 1, 0), (1, 1, 1, 1), (3, 1, 1, 3), (4, 1, 6, 9),
    (0, 5, 5, 0), (5, 0, 0, 5), (2, 3, 4, 1), (10, 0, 0, 10), (7, 2, 3, 1),
    # the examples: Titanic, UC Berkeley admissions, hair and eye colour
    (141, 4, 570, 1486), (24, 0, 687, 1490), (154, 14, 1336, 697),
    (1198, 1493, 557, 1278), (557, 1278, 1198, 1493), (68, 40, 152, 332),
    (94, 33, 121, 344), (668, 46, 2103, 1709),
    # near 1 (a far below its mean) and just above the mode
    (0, 500, 500, 0), (10, 990, 990, 10), (250, 250, 250, 250), (251, 249, 249, 251),
    (1, 99999, 99999, 1), (49990, 50010, 50010, 49990),
    # far tails, down to and beyond the smallest double
    (500, 0, 0, 500), (1000, 0, 0, 1000), (3000, 0, 0, 3000), (100000, 0, 0, 100000),
    (600, 400, 400, 600), (5000, 100, 100, 5000), (20000, 3000, 2000, 30000),
    # n near 1e8
    (50000000, 0, 0, 49999999), (25010000, 24990000, 24990000, 25010000),
    (25000000, 25000000, 25000000, 24999999), (24995000, 25005000, 25005000, 24995000),
    (1000, 999000, 9000, 98991000), (200, 99999700, 50, 50), (3, 99999990, 4, 3),
    (60000, 40000, 9940000, 90000000), (10, 1000, 1000, 99998000),
    (12000, 8000, 38000000, 61980000),
]


def upper_tail(a, b, c, d):
    n, r, k = a + b + c + d, a + b, a + c
    lo, hi = max(0, r + k - n), min(r, k)
    if a <= lo:
        return mp.mpf(1)
    mode = (r + 1) * (k + 1) // (n + 2)
    term = mp.binomial(k, a) * mp.binomial(n - k, r - a) / mp.binomial(n, r)
    total = term
    x = a
    while x < hi:
        term *= mp.mpf((k - x) * (r - x)) / ((x + 1) * (n - k - r + x + 1))
        total += term
        x += 1
        if x > mode and term < total * mp.mpf(10) ** -45:
            break
    return total


def main():
    for a, b, c, d in CASES:
        p = upper_tail(a, b, c, d)
        logp = min(mp.log(p), mp.mpf(0))  # rounding at 60 digits may pass 1
        text = "0.0" if logp == 0 else mp.nstr(logp, 22, strip_zeros=False)
        print("    {%d, %d, %d, %d, %s}," % (a, b, c, d, text))


if __name__ == "__main__":
    main()

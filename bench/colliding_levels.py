#!/usr/bin/env python3
"""Writes a one-column CSV whose 2^K levels all share the low 18 bits of
their unkeyed FNV-1a hash (the kind of input that turns an unkeyed hash
table into a list), or as many random levels of the same length.

  bench/colliding_levels.py K collide|random > levels.csv

The low bits of FNV-1a depend only on the low bits of its state, so two
4-byte blocks that lead from one state to the same low state can stand for
each other: K such pairs give 2^K levels."""
import random
import sys

MASK = (1 << 18) - 1
PRIME = 1099511628211


def step(state, block):
    for ch in block:
        state = ((state ^ ch) * PRIME) & MASK
    return state


def pairs(k, rng):
    state = 1469598103934665603 & MASK
    out = []
    for _ in range(k):
        seen = {}
        while True:
            block = bytes(rng.randrange(97, 123) for _ in range(4))
            s = step(state, block)
            if s in seen and seen[s] != block:
                out.append((seen[s], block))
                state = s
                break
            seen[s] = block
    return out


def main():
    k, kind = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(1)
    w = sys.stdout.buffer
    w.write(b"level\n")
    if kind == "collide":
        ps = pairs(k, rng)
        for n in range(1 << k):
            w.write(b"".join(ps[i][(n >> i) & 1] for i in range(k)) + b"\n")
    else:
        for n in range(1 << k):
            w.write(bytes(rng.randrange(97, 123) for _ in range(4 * k)) + b"\n")


main()

#!/usr/bin/env python3
"""binned303.py > table.dat: a seeded table shaped like a binned clinical
data set, 303 rows of 25 columns of five bins each (four latent types, half
of the answers following the type). Searched with antecedent columns 1-16
or 1-18 against column 25 at 90 % confidence and 0.5 % support, its subsets
of 14 or more columns have more than 2^31 - 1 cells."""
import random

random.seed(303)
rows, cols = 303, 25
print("binned 303 x 25")
print(rows, cols)
for i in range(rows):
    t = random.randrange(4)
    print(*[(t + j) % 5 + 1 if random.random() < 0.5 else random.randint(1, 5) for j in range(cols)])

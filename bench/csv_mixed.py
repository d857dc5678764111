#!/usr/bin/env python3
"""A mixed CSV table for timing vidlo-csv against pandas: ROWS rows of five
numeric columns (two integer, three decimal) and five text columns (a city
of 10, a grade of 5, a flag of 2, a product of 1,000 and a customer code
of 50,000 values), about 64 bytes a row. Usage: csv_mixed.py ROWS OUT.csv"""
import random, sys
random.seed(11)
rows = int(sys.argv[1])
cities = ['Praha', 'Brno', 'Ostrava', 'Plzen', 'Liberec', 'Olomouc', 'Usti', 'Hradec',
          'Pardubice', 'Zlin']
products = ['product-%04d' % i for i in range(1000)]
with open(sys.argv[2], 'w') as f:
    f.write('age,price,height,score,ratio,city,grade,flag,product,customer\n')
    r = random.random
    for i in range(rows):
        f.write('%d,%d,%.1f,%.3f,%.4f,%s,%s,%s,%s,cust-%06d\n' % (
            random.randint(18, 90), random.randint(64, 64000), 150 + r() * 50, r() * 100, r(),
            cities[int(r() * 10)], 'ABCDE'[int(r() * 5)], 'yes' if r() < 0.3 else 'no',
            products[int(r() * 1000)], int(r() * 50000)))

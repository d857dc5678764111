#!/usr/bin/env python3
"""A CSV table for timing vidlo-csv: ROWS rows of ten columns (three integer
columns: 6 values, 73 values, a price 64..64000; four decimal columns with
1 to 4 decimals; three text columns). Usage: csv_table.py ROWS OUT.csv"""
import random, sys
random.seed(7)
rows=int(sys.argv[1])
cities=['Praha','Brno','Ostrava','Plzen','Liberec','Olomouc','Usti','Hradec','Pardubice','Zlin']
with open(sys.argv[2],'w') as f:
    f.write('id_small,age,price,height,weight,score,ratio,city,grade,flag\n')
    r=random.random
    for i in range(rows):
        f.write('%d,%d,%d,%.1f,%.2f,%.3f,%.4f,%s,%s,%s\n'%(random.randint(0,5),random.randint(18,90),random.randint(64,64000),150+r()*50,40+r()*80,r()*100,r(),cities[int(r()*10)],'ABCDE'[int(r()*5)],'yes' if r()<0.3 else 'no'))

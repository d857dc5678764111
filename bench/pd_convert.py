#!/usr/bin/env python3
"""What vidlo-csv does, done by pandas, for timing beside it: read the CSV,
code every text column by its sorted levels, cut every numeric column into
four bins of equal counts, and write the codes (from 1) as a space-separated
table. With --read only pd.read_csv. Usage: pd_convert.py [--read] IN.csv OUT"""
import sys
import pandas as pd

args = sys.argv[1:]
read_only = args[0] == '--read'
if read_only:
    args = args[1:]
df = pd.read_csv(args[0])
if not read_only:
    codes = pd.DataFrame(index=df.index)
    for name in df.columns:
        col = df[name]
        if col.dtype == object:
            codes[name] = pd.Categorical(col).codes + 1
        else:
            codes[name] = pd.qcut(col, 4, labels=False, duplicates='drop') + 1
    codes.to_csv(args[1], sep=' ', header=False, index=False)
